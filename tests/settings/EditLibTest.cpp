// TNaturalEdit driven by real key and mouse events on a shown widget (offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "EditLib.h"

namespace {

// Both the upper bound a new field starts with and the value at which one more step up would
// overflow an int.
constexpr int IntMax = std::numeric_limits<int>::max();

// Where the user clicks for the upper or lower spin arrow, asked of the style that draws it.
QPoint ArrowCentre(const QScrollBar& Bar, QStyle::SubControl Arrow) {
  // initFrom copies only general widget state such as the rectangle, palette and font. The slider
  // fields have to be filled by hand, because the style works out the arrow rectangles from them.
  QStyleOptionSlider Option;
  Option.initFrom(&Bar);
  Option.orientation = Bar.orientation();
  Option.minimum = Bar.minimum();
  Option.maximum = Bar.maximum();
  Option.sliderPosition = Bar.sliderPosition();
  Option.sliderValue = Bar.value();
  Option.singleStep = Bar.singleStep();
  Option.pageStep = Bar.pageStep();
  Option.subControls = QStyle::SC_All;
  // The option carries the bar's own rectangle, so the result is in the bar's coordinates, as a
  // click on the bar needs.
  const QRect Area = Bar.style()->subControlRect(QStyle::CC_ScrollBar, &Option, Arrow, &Bar);
  return Area.center();
}

// Gives each test a fresh field that is shown, active and focused, so no text, bounds or undo
// history pass from one test to the next.
class NaturalEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Edit = std::make_unique<TNaturalEdit>();
    Edit->resize(61, 20);
    Edit->show();
    Edit->activateWindow();
    Edit->setFocus();
    // A fatal failure in SetUp keeps the test body from running, so no test sends events to a
    // window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Edit.get()));
  }

  // Sets the text as a paste or a form would, bypassing the key filter, and puts the caret.
  void Prepare(const QString& Text, int Caret) {
    // The text has to come first: setText moves the caret to the end and clears the selection and
    // the undo history.
    Edit->setText(Text);
    Edit->setCursorPosition(Caret);
  }

  // Finds the bar by its object name, so renaming it in the widget makes this return null. The
  // field keeps ownership.
  QScrollBar* SpinBar() const { return Edit->findChild<QScrollBar*>(QStringLiteral("spinBar")); }

  void ClickArrow(QStyle::SubControl Arrow) {
    QScrollBar* Bar = SpinBar();
    // Ends only this helper when the bar is missing; the calling test goes on to its own checks.
    ASSERT_NE(Bar, nullptr);
    QTest::mouseClick(Bar, Qt::LeftButton, Qt::NoModifier, ArrowCentre(*Bar, Arrow));
  }

  std::unique_ptr<TNaturalEdit> Edit;
};

TEST_F(NaturalEditTest, StartsAsZeroWithFullNonNegativeRange) {
  EXPECT_EQ(Edit->text(), "0");
  EXPECT_EQ(Edit->MinValue(), 0);
  EXPECT_EQ(Edit->MaxValue(), IntMax);
  EXPECT_EQ(Edit->Value(), 0);
  EXPECT_EQ(Edit->height(), 20);
  // Equal minimum and maximum heights mean that a layout cannot stretch or squeeze the field.
  EXPECT_EQ(Edit->minimumHeight(), 20);
  EXPECT_EQ(Edit->maximumHeight(), 20);
}

// A form sets the properties by name, in its own order; the text follows from Value.
TEST_F(NaturalEditTest, FormPropertiesSetBoundsValueAndTypingLimit) {
  // setProperty returns true only for a property the class declares, so these assertions also
  // check the spelling of the names a form uses.
  ASSERT_TRUE(Edit->setProperty("MaxValue", 70000));
  ASSERT_TRUE(Edit->setProperty("MinValue", 0));
  ASSERT_TRUE(Edit->setProperty("Value", 514));
  ASSERT_TRUE(Edit->setProperty("maxLength", 5));
  EXPECT_EQ(Edit->text(), "514");
  EXPECT_EQ(Edit->property("Value").toInt(), 514);
  EXPECT_EQ(Edit->property("MaxValue").toInt(), 70000);
  EXPECT_EQ(Edit->property("maxLength").toInt(), 5);

  Edit->setCursorPosition(3);
  // Three characters are there already, so 6 and 7 still fit and 8 and 9 are dropped.
  QTest::keyClicks(Edit.get(), "6789");
  EXPECT_EQ(Edit->text(), "51467") << "typing stops at five characters";
}

// The typing limit does not cut what the program writes: a stored value out of range shows
// in full and reads back clamped.
TEST_F(NaturalEditTest, WrittenValueIsNeitherCutNorClamped) {
  Edit->SetMaxValue(70000);
  // A plain QLineEdit cuts text set by the program at this limit; here the six characters of
  // 123456 must survive a limit of five.
  Edit->setMaxLength(5);
  Edit->SetValue(123456);
  EXPECT_EQ(Edit->text(), "123456");
  EXPECT_EQ(Edit->Value(), 70000);
  Edit->SetValue(-1);
  EXPECT_EQ(Edit->text(), "-1");
  EXPECT_EQ(Edit->Value(), 0);
}

struct TKeyRow {
  const char* Name;
  QString Text;
  int Caret;
  // Holds the key presses as an action to run later, since the text and caret must be set up
  // before they are sent.
  std::function<void(QWidget*)> Keys;
  QString ExpectedText;
  int ExpectedCaret;
};

TEST_F(NaturalEditTest, TypingAdmitsDigitsAndEditingKeysOnly) {
  // Each helper returns a closure that runs later. Keeping only the pointer is enough because the
  // characters are string literals.
  const auto Type = [](const char* Chars) {
    return [Chars](QWidget* W) { QTest::keyClicks(W, QString::fromLatin1(Chars)); };
  };
  const auto Press = [](Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    return [Key, Modifiers](QWidget* W) { QTest::keyClick(W, Key, Modifiers); };
  };
  // The typed digit shows where the caret went: Left from the end of "123" and then 9 gives
  // "1293".
  const auto PressThenType = [](Qt::Key Key, const char* Chars) {
    return [Key, Chars](QWidget* W) {
      QTest::keyClick(W, Key);
      QTest::keyClicks(W, QString::fromLatin1(Chars));
    };
  };
  // A digit with the keypad modifier is typed, but the same digit with Ctrl is not. Ctrl+Backspace
  // would delete a word in a plain line edit and must do nothing here.
  const TKeyRow Rows[] = {
      {"digits at the caret", "12", 1, Type("3490"), "134902", 5},
      {"lower-case letter", "12", 1, Type("a"), "12", 1},
      {"upper-case letter", "12", 1, Press(Qt::Key_A, Qt::ShiftModifier), "12", 1},
      {"blank", "12", 1, Type(" "), "12", 1},
      {"minus", "12", 0, Type("-"), "12", 0},
      {"plus, point, dollar", "12", 2, Type("+.$x"), "12", 2},
      {"digits among others", "", 0, Type("1a2 -3"), "123", 3},
      {"keypad digit", "12", 2, Press(Qt::Key_7, Qt::KeypadModifier), "127", 3},
      {"Ctrl with a digit", "12", 2, Press(Qt::Key_7, Qt::ControlModifier), "12", 2},
      {"Backspace", "123", 3, Press(Qt::Key_Backspace), "12", 2},
      {"Backspace to empty", "1", 1, Press(Qt::Key_Backspace), "", 0},
      {"Ctrl+Backspace", "12 3", 4, Press(Qt::Key_Backspace, Qt::ControlModifier), "12 3", 4},
      {"Delete", "123", 0, Press(Qt::Key_Delete), "23", 0},
      {"Delete reported as character 127", "123", 0,
       [](QWidget* W) {
         // Sends the text explicitly, because some platforms attach character 127 to Delete. The
         // key must still work although its text is a control character.
         QTest::sendKeyEvent(QTest::Click, W, Qt::Key_Delete, QString(QChar(0x7f)), {});
       },
       "23", 0},
      {"Left", "123", 3, PressThenType(Qt::Key_Left, "9"), "1293", 3},
      {"Right", "123", 0, PressThenType(Qt::Key_Right, "9"), "1923", 2},
      {"Home", "123", 3, PressThenType(Qt::Key_Home, "9"), "9123", 1},
      {"End", "123", 0, PressThenType(Qt::Key_End, "9"), "1239", 4},
  };
  for (const TKeyRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    // Setting the text directly allows starting points that cannot be typed, such as "12 3" with
    // its blank.
    Prepare(Row.Text, Row.Caret);
    Row.Keys(Edit.get());
    EXPECT_EQ(Edit->text(), Row.ExpectedText);
    EXPECT_EQ(Edit->cursorPosition(), Row.ExpectedCaret);
  }
}

struct TShortcutRow {
  const char* Name;
  Qt::Key Key;
  QString Typed;  // what the platform reports as the key's text
};

// Ctrl+letter types a control character, which the field discards: copy, paste, cut, undo and
// select-all do nothing. Platforms report such keys either with the control character or with
// the plain letter; both are covered.
// Text dropped on the field is a paste, refused like Ctrl+V.
TEST_F(NaturalEditTest, DroppedTextIsRefused) {
  Prepare("123", 3);
  // The drop event keeps only a pointer to this data, so the data must outlive it. sendEvent
  // delivers at once, while both are still alive.
  QMimeData Dropped;
  Dropped.setText("abc");
  QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Edit.get(), &Drop);
  EXPECT_EQ(Edit->text(), "123");
  EXPECT_FALSE(Drop.isAccepted());
}

// So is the selection pasted with the middle button. Only a platform with a selection (X11)
// pastes it at all; the test after this one shows that the same click pastes there.
TEST_F(NaturalEditTest, MiddleClickPastedSelectionIsRefused) {
  QClipboard* Clipboard = QGuiApplication::clipboard();
  // Without a selection clipboard the click would paste nothing, and the test would pass without
  // checking anything.
  if (!Clipboard->supportsSelection())
    GTEST_SKIP() << "no selection on this platform; run under X (settings_gui_tests_x11)";
  Prepare("123", 3);
  Clipboard->setText("456", QClipboard::Selection);
  QTest::mouseClick(Edit.get(), Qt::MiddleButton);
  EXPECT_EQ(Edit->text(), "123");
}

TEST(NaturalEditSelectionEvents, MiddleClickPastesIntoAPlainLineEdit) {
  QClipboard* Clipboard = QGuiApplication::clipboard();
  if (!Clipboard->supportsSelection()) GTEST_SKIP() << "no selection on this platform";
  QLineEdit Plain;
  Plain.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Plain));
  Clipboard->setText("456", QClipboard::Selection);
  QTest::mouseClick(&Plain, Qt::MiddleButton);
  EXPECT_EQ(Plain.text(), "456");
}

TEST_F(NaturalEditTest, ClipboardAndUndoShortcutsDoNothing) {
  const TShortcutRow Rows[] = {
      {"Ctrl+C as character 3", Qt::Key_C, QString(QChar(3))},
      {"Ctrl+C as letter", Qt::Key_C, "c"},
      {"Ctrl+V as character 22", Qt::Key_V, QString(QChar(22))},
      {"Ctrl+V as letter", Qt::Key_V, "v"},
      {"Ctrl+X as character 24", Qt::Key_X, QString(QChar(24))},
      {"Ctrl+X as letter", Qt::Key_X, "x"},
      {"Ctrl+Z as character 26", Qt::Key_Z, QString(QChar(26))},
      {"Ctrl+Z as letter", Qt::Key_Z, "z"},
      {"Ctrl+A as character 1", Qt::Key_A, QString(QChar(1))},
      {"Ctrl+A as letter", Qt::Key_A, "a"},
      {"Ctrl+V without text", Qt::Key_V, ""},
      {"Ctrl+X without text", Qt::Key_X, ""},
  };
  QClipboard* Clipboard = QGuiApplication::clipboard();
  for (const TShortcutRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    Prepare("123", 3);
    // Must follow Prepare, because setText clears the undo history. The text is now "1234", and
    // the selection made next covers "23".
    QTest::keyClicks(Edit.get(), "4");  // something to undo
    Edit->setSelection(1, 2);
    // Set again for every row, so that a copy or cut let through in one row cannot affect the
    // next.
    Clipboard->setText("987");
    QTest::sendKeyEvent(QTest::Click, Edit.get(), Row.Key, Row.Typed, Qt::ControlModifier);
    // The three checks together catch each shortcut: paste, cut and undo would change the text,
    // select-all the selection, and copy or cut the clipboard.
    EXPECT_EQ(Edit->text(), "1234");
    EXPECT_EQ(Edit->selectedText(), "23");
    EXPECT_EQ(Clipboard->text(), "987");
  }
}

// Guards the test above: the same events do paste into a plain line edit.
TEST(NaturalEditShortcutEvents, PasteIntoAPlainLineEdit) {
  QLineEdit Plain;
  Plain.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Plain));
  QGuiApplication::clipboard()->setText("987");
  QTest::keyClick(&Plain, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Plain.text(), "987");
  // The caret stands after the first paste, so a second one appends. This form carries the control
  // character as its text, like the rows above.
  QTest::sendKeyEvent(QTest::Click, &Plain, Qt::Key_V, QString(QChar(22)), Qt::ControlModifier);
  EXPECT_EQ(Plain.text(), "987987");
}

// Return and Escape type nothing and stay the dialog's: default button and cancel still work.
TEST(NaturalEditInDialog, ReturnAndEscapeReachTheDialog) {
  QDialog Dialog;
  // The dialog owns both children and deletes them, so neither may be deleted here.
  auto* Field = new TNaturalEdit(&Dialog);
  auto* Ok = new QPushButton(QStringLiteral("OK"), &Dialog);
  // There is no layout, so the button is moved below the field to keep the two from overlapping.
  Ok->move(0, 30);
  Ok->setDefault(true);
  int Clicks = 0;
  QObject::connect(Ok, &QPushButton::clicked, [&Clicks] { ++Clicks; });
  Dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
  Field->setFocus();

  // A key the field ignores travels on to its parent, where the dialog clicks the default button.
  // Return and the keypad's Enter are separate keys, hence two clicks.
  QTest::keyClick(Field, Qt::Key_Return);
  QTest::keyClick(Field, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Clicks, 2);
  EXPECT_EQ(Field->text(), "0");
  QTest::keyClick(Field, Qt::Key_Escape);
  EXPECT_EQ(Dialog.result(), QDialog::Rejected);
  // Needed besides the result, since a dialog that was never closed also reports Rejected.
  EXPECT_FALSE(Dialog.isVisible());
}

// The context menu's Paste goes past the key filter; what it leaves reads clamped.
TEST_F(NaturalEditTest, MenuPasteIsNotFiltered) {
  Edit->SetMinValue(7);
  Edit->SetMaxValue(70000);
  Prepare("", 0);
  QGuiApplication::clipboard()->setText("ab-");
  // Calls the slot directly, so no key event is involved. "ab-" is no number and reads as 0, which
  // the lower bound raises to 7.
  Edit->paste();
  EXPECT_EQ(Edit->text(), "ab-");
  EXPECT_EQ(Edit->Value(), 7);
}

// Keys and arrow clicks reach the field by different routes but must step alike, so one table
// covers both.
enum class TStep { UpKey, DownKey, ShiftUp, CtrlUp, CtrlDown, UpperArrow, LowerArrow };

struct TStepRow {
  const char* Name;
  int Min;
  int Max;
  QString Text;
  // With SelLength 0 this is just the caret position; otherwise it is where the selection starts
  // and where the caret must end up.
  int SelStart;
  int SelLength;
  TStep Step;
  QString ExpectedText;
  int ExpectedCaret;
};

TEST_F(NaturalEditTest, StepsWithinBoundsAndPutsCaretBack) {
  using enum TStep;
  // A step starts from the clamped number, not from the raw text. With Max 70000, "99999" counts
  // as 70000, so Down gives 69999 and Up does nothing. With Min 10, "3" counts as 10, so Up gives
  // 11 and Down leaves the "3" standing. Text that is no number counts as 0. The caret returns to
  // its old place or to the end of a shorter text: "100" with caret 3 becomes "99" with caret 2.
  const TStepRow Rows[] = {
      {"Up inside", 0, 70000, "514", 1, 0, UpKey, "515", 1},
      {"Down inside", 0, 70000, "514", 3, 0, DownKey, "513", 3},
      {"upper arrow inside", 0, 70000, "514", 1, 0, UpperArrow, "515", 1},
      {"lower arrow inside", 0, 70000, "514", 0, 0, LowerArrow, "513", 0},
      {"Shift+Up", 0, 70000, "514", 2, 0, ShiftUp, "515", 2},
      {"Ctrl+Up", 0, 70000, "514", 2, 0, CtrlUp, "515", 2},
      {"Ctrl+Down", 0, 70000, "514", 2, 0, CtrlDown, "513", 2},
      {"Up at Max", 0, 70000, "70000", 2, 0, UpKey, "70000", 2},
      {"upper arrow at Max", 0, 70000, "70000", 2, 0, UpperArrow, "70000", 2},
      {"Down at Min", 0, 70000, "0", 0, 0, DownKey, "0", 0},
      {"lower arrow at Min", 0, 70000, "0", 1, 0, LowerArrow, "0", 1},
      {"Up above Max", 0, 70000, "99999", 5, 0, UpKey, "99999", 5},
      {"Down above Max", 0, 70000, "99999", 5, 0, DownKey, "69999", 5},
      {"Up on no number", 0, 70000, "abc", 1, 0, UpKey, "1", 1},
      {"Up on empty", 0, 70000, "", 0, 0, UpKey, "1", 0},
      {"upper arrow on empty", 0, 70000, "", 0, 0, UpperArrow, "1", 0},
      {"Down below Min", 10, 70000, "3", 1, 0, DownKey, "3", 1},
      {"Up below Min", 10, 70000, "3", 1, 0, UpKey, "11", 1},
      {"Down to negative", -5, 70000, "0", 1, 0, DownKey, "-1", 1},
      {"lower arrow to negative", -5, 70000, "-4", 2, 0, LowerArrow, "-5", 2},
      {"Down at negative Min", -5, 70000, "-5", 2, 0, DownKey, "-5", 2},
      {"Up at IntMax", 0, IntMax, "2147483647", 3, 0, UpKey, "2147483647", 3},
      {"text gets shorter", 0, 70000, "100", 3, 0, DownKey, "99", 2},
      {"arrow, text gets shorter", 0, 70000, "1000", 4, 0, LowerArrow, "999", 3},
      {"selection collapses to its start", 0, 70000, "514", 1, 2, UpKey, "515", 1},
      {"whole selection", 0, 70000, "514", 0, 3, LowerArrow, "513", 0},
  };
  for (const TStepRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    // Min drops to the lowest int first, so the new Max cannot fall below a Min left by the
    // previous row. The text is set last because moving Min past Max rewrites it.
    Edit->SetMinValue(std::numeric_limits<int>::min());
    Edit->SetMaxValue(Row.Max);
    Edit->SetMinValue(Row.Min);
    Edit->setText(Row.Text);
    if (Row.SelLength > 0) {
      Edit->setSelection(Row.SelStart, Row.SelLength);
    } else {
      // Used only without a selection, because setting the caret would clear one.
      Edit->setCursorPosition(Row.SelStart);
    }
    switch (Row.Step) {
      case UpKey:
        QTest::keyClick(Edit.get(), Qt::Key_Up);
        break;
      case DownKey:
        QTest::keyClick(Edit.get(), Qt::Key_Down);
        break;
      case ShiftUp:
        QTest::keyClick(Edit.get(), Qt::Key_Up, Qt::ShiftModifier);
        break;
      case CtrlUp:
        QTest::keyClick(Edit.get(), Qt::Key_Up, Qt::ControlModifier);
        break;
      case CtrlDown:
        QTest::keyClick(Edit.get(), Qt::Key_Down, Qt::ControlModifier);
        break;
      case UpperArrow:
        // The upper arrow is the bar's "subtract" control, yet it must raise the number, the
        // reverse of how a scroll bar counts.
        ClickArrow(QStyle::SC_ScrollBarSubLine);
        break;
      case LowerArrow:
        ClickArrow(QStyle::SC_ScrollBarAddLine);
        break;
    }
    EXPECT_EQ(Edit->text(), Row.ExpectedText);
    EXPECT_EQ(Edit->cursorPosition(), Row.ExpectedCaret);
    // Each row with a selection makes a successful step, which has to collapse it.
    EXPECT_FALSE(Edit->hasSelectedText());
  }
}

// A step that cannot be made leaves the key to the line edit: a selection stays.
TEST_F(NaturalEditTest, KeyAtBoundKeepsSelection) {
  Edit->SetMaxValue(70000);
  Edit->setText("70000");
  // Selects "000", three characters from position 1. A step would write the text anew and lose
  // this selection.
  Edit->setSelection(1, 3);
  QTest::keyClick(Edit.get(), Qt::Key_Up);
  EXPECT_EQ(Edit->text(), "70000");
  EXPECT_EQ(Edit->selectedText(), "000");
}

TEST_F(NaturalEditTest, NegativeStepsReadBackAndCannotBeTypedOver) {
  Edit->SetMinValue(-3);
  Edit->setCursorPosition(1);
  // The two presses go from 0 over -1 to -2, still above the bound of -3. Stepping can thus
  // produce a minus sign that typing cannot.
  QTest::keyClick(Edit.get(), Qt::Key_Down);
  QTest::keyClick(Edit.get(), Qt::Key_Down);
  EXPECT_EQ(Edit->text(), "-2");
  EXPECT_EQ(Edit->Value(), -2);
  Edit->setCursorPosition(0);
  QTest::keyClicks(Edit.get(), "-");
  EXPECT_EQ(Edit->text(), "-2");
}

TEST_F(NaturalEditTest, ArrowClicksLeaveFocusAndBarAlone) {
  QScrollBar* Bar = SpinBar();
  ASSERT_NE(Bar, nullptr);
  ASSERT_TRUE(Bar->isVisible());
  // Otherwise a click on an arrow would take the keyboard focus away from the field.
  EXPECT_EQ(Bar->focusPolicy(), Qt::NoFocus);
  // At the right inside the field, and the text stops short of it.
  EXPECT_GT(Bar->x(), Edit->width() / 2);
  EXPECT_LE(Bar->geometry().right(), Edit->rect().right());
  // The margin must be at least as wide as the bar, or long numbers would run underneath it.
  EXPECT_GE(Edit->textMargins().right(), Bar->width());

  Edit->setText("5");
  // Three clicks take 5 to 8, so each click counts as exactly one step.
  for (int I = 0; I < 3; ++I) ClickArrow(QStyle::SC_ScrollBarSubLine);
  EXPECT_EQ(Edit->text(), "8");
  EXPECT_EQ(Bar->value(), 0) << "the bar's own position stays unused";
  ClickArrow(QStyle::SC_ScrollBarAddLine);
  EXPECT_EQ(Edit->text(), "7");
  EXPECT_TRUE(Edit->hasFocus());
}

struct TValueRow {
  const char* Name;
  int Min;
  int Max;
  QString Text;
  int Expected;
};

TEST_F(NaturalEditTest, ValueReadsTextClampedWithoutChangingIt) {
  // The text is converted first, a failure counts as 0, and the bounds are applied last. So
  // "99999" converts and is cut to 70000, whereas "2147483648" does not fit 32 bits and reads as
  // 0, or as 5 when Min is 5. "$FFFFFFFF" is the bit pattern of -1 and lies within a Min of -5.
  const TValueRow Rows[] = {
      {"plain", 0, 70000, "514", 514},
      {"leading blanks", 0, 70000, "  12", 12},
      {"hexadecimal", 0, 70000, "$FF", 255},
      {"empty", 0, 70000, "", 0},
      {"empty raised to Min", 10, 70000, "", 10},
      {"letters", 0, 70000, "abc", 0},
      {"lone sign", 0, 70000, "-", 0},
      {"blank after digits", 0, 70000, "12 ", 0},
      {"above Max", 0, 70000, "99999", 70000},
      {"above 32 bits", 0, 70000, "2147483648", 0},
      {"above 32 bits raised to Min", 5, 70000, "2147483648", 5},
      {"negative below Min", 0, 70000, "-1", 0},
      {"negative within Min", -5, 70000, "-1", -1},
      {"hexadecimal read as signed", -5, 70000, "$FFFFFFFF", -1},
  };
  for (const TValueRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    // Same order as in the stepping test: the bounds must not cross on the way from one row to the
    // next.
    Edit->SetMinValue(std::numeric_limits<int>::min());
    Edit->SetMaxValue(Row.Max);
    Edit->SetMinValue(Row.Min);
    Edit->setText(Row.Text);
    EXPECT_EQ(Edit->Value(), Row.Expected);
    // Reading must not tidy up the text, or a half-typed number would change under the user's
    // hands.
    EXPECT_EQ(Edit->text(), Row.Text);
  }
}

TEST_F(NaturalEditTest, BoundWritesTouchTheTextOnlyWhenMinPassesMax) {
  Edit->SetMaxValue(1000);
  Edit->SetValue(500);

  // Only reading applies the new bound: the text keeps 500 while Value gives 100.
  Edit->SetMaxValue(100);
  EXPECT_EQ(Edit->text(), "500") << "lowering Max below the number";
  EXPECT_EQ(Edit->Value(), 100);

  Edit->SetValue(5);
  Edit->SetMinValue(50);
  EXPECT_EQ(Edit->text(), "5") << "raising Min above the number, not above Max";
  EXPECT_EQ(Edit->Value(), 50);

  // Min is now 200 and Max still 100. The text takes the new Min, but Value gives 100, so Max wins
  // when the bounds cross.
  Edit->SetMinValue(200);
  EXPECT_EQ(Edit->text(), "200") << "raising Min above Max";
  EXPECT_EQ(Edit->Value(), 100);
}

}  // namespace
