// The main window as a screen reader and a keyboard-only user reach it: what Qt's
// accessibility layer (UI Automation on Windows, AT-SPI on Linux) hands out for each control,
// and the tool bar driven by keys alone.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTreeView>
#include <QToolBar>
#include <QToolButton>
#include <vector>

#include "HeldKey.h"
#include "LostCount.h"
#include "MainForm.h"
#include "MessageListModel.h"
#include "SettingsDlg.h"
#include "StatusLamp.h"
#include "StatusText.h"
#include "WindowTestSupport.h"

namespace {

class AccessibilityTest : public ::testing::Test {
 protected:
  TTempHome Home;
  TUdpSender Sender;
  std::unique_ptr<TfrmMain> Window;

  void SetUp() override {
    QApplication::setApplicationName("Quillmere");
    Window = std::make_unique<TfrmMain>();
    Window->Port = 0;
    Window->show();
    QApplication::setActiveWindow(Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  }

  template <typename T>
  T* Find(const char* Name) const {
    auto* Found = Window->findChild<T*>(QLatin1String(Name));
    EXPECT_NE(Found, nullptr) << Name;
    return Found;
  }
  static QAccessibleInterface* Reader(QObject* Object) {
    return QAccessible::queryAccessibleInterface(Object);
  }
  QToolButton* Button(const char* Name) const { return Find<QToolButton>(Name); }
  // The bar's own button for the buttons that no longer fit, while it shows.
  QToolButton* ExtensionButton() const {
    auto* Bar = Find<QToolBar>("ToolBar");
    for (QToolButton* Child : Bar->findChildren<QToolButton*>())
      if (Child->isVisible() && Bar->actions().indexOf(Child->defaultAction()) < 0) return Child;
    return nullptr;
  }
  // Narrows the window until Stop no longer fits the bar; false where it cannot be.
  bool NarrowUntilStopIsHidden() {
    Window->resize(1, Window->height());
    return WaitFor([&] { return !Button("tbnStop")->isVisible(); }, 1000);
  }
};

TEST_F(AccessibilityTest, ListIsNamedAndItsRowsRead) {
  auto* List = Find<QTreeView>("lvwMessages");
  QAccessibleInterface* Iface = Reader(List);
  ASSERT_NE(Iface, nullptr);
  EXPECT_EQ(Iface->text(QAccessible::Name), "Messages");

  Window->tbnStartClick();
  Sender.Send(Window->ListeningPort(), "<13>Feb  5 17:32:18 10.0.0.99 Use the BFG!");
  ASSERT_TRUE(WaitFor([&] { return Window->Messages()->rowCount() == 1; }));
  QAccessibleTableInterface* Table = Iface->tableInterface();
  ASSERT_NE(Table, nullptr);
  ASSERT_EQ(Table->rowCount(), 1);
  const std::vector<QString> Expected = {"UserLevel.Notice", "Feb 5 17:32:18", "127.0.0.1",
                                         "10.0.0.99", "Use the BFG!"};
  for (int Column = 0; Column < 5; ++Column) {
    QAccessibleInterface* Cell = Table->cellAt(0, Column);
    ASSERT_NE(Cell, nullptr) << Column;
    EXPECT_EQ(Cell->text(QAccessible::Name), Expected[size_t(Column)]) << Column;
  }
}

// The status line is painted, and often cut: a reader gets it whole, as text, at every change.
// (Qt tells readers of each change only where a reader listens: not offscreen.)
TEST_F(AccessibilityTest, StatusLineIsTextThatFollowsEveryChange) {
  auto* Line = Find<TStatusText>("StatusText");
  QAccessibleInterface* Iface = Reader(Line);
  ASSERT_NE(Iface, nullptr);
  EXPECT_EQ(Iface->role(), QAccessible::StaticText);
  EXPECT_EQ(Iface->text(QAccessible::Name), "Syslog collector is stopped.");
  ASSERT_NE(Iface->textInterface(), nullptr);
  EXPECT_EQ(Iface->textInterface()->text(0, Iface->textInterface()->characterCount()),
            "Syslog collector is stopped.");

  Window->tbnStartClick();
  const QString Started = Window->StatusText();
  ASSERT_TRUE(Started.startsWith("Syslog collector is started. Port: "));
  EXPECT_EQ(Iface->text(QAccessible::Name), Started);
  EXPECT_EQ(Iface->textInterface()->text(0, Iface->textInterface()->characterCount()), Started);

  // Cut on screen, whole for the reader.
  Window->resize(200, Window->height());
  EXPECT_EQ(Iface->text(QAccessible::Name), Started);
}

TEST_F(AccessibilityTest, LampSaysTheStateAndTheLatestErrorInWords) {
  auto* Lamp = Find<TStatusLamp>("StatusLamp");
  QAccessibleInterface* Iface = Reader(Lamp);
  ASSERT_NE(Iface, nullptr);
  EXPECT_EQ(Iface->text(QAccessible::Name), "Collector stopped");
  Window->tbnStartClick();
  EXPECT_EQ(Iface->text(QAccessible::Name), "Collector started");
  Window->WMSyslogError("Unable to select socket");
  EXPECT_EQ(Iface->text(QAccessible::Name), "Collector started");
  EXPECT_EQ(Iface->text(QAccessible::Description), "Unable to select socket");
  Window->tbnStopClick();
  EXPECT_EQ(Iface->text(QAccessible::Name), "Collector stopped");
  EXPECT_EQ(Iface->text(QAccessible::Description), "");
}

TEST_F(AccessibilityTest, LostFieldReadsItsCountAndMeaning) {
  Window->tbnStartClick();
  Window->WMSyslogLost(42);
  auto* Lost = Find<TLostCount>("LostCount");
  ASSERT_TRUE(WaitFor([&] { return Lost->isVisible(); }));
  QAccessibleInterface* Iface = Reader(Lost);
  ASSERT_NE(Iface, nullptr);
  EXPECT_EQ(Iface->role(), QAccessible::StaticText);
  EXPECT_EQ(Iface->text(QAccessible::Name), "Lost: 42");
  EXPECT_EQ(Iface->text(QAccessible::Description), Lost->toolTip());
  EXPECT_FALSE(Iface->state().invisible);
}

// Tab reaches the tool bar, the arrows move along its enabled buttons, Space or Enter presses:
// the collector is started and stopped without a mouse, and the focus stays on the bar when
// the button it was on is disabled by its own press.
TEST_F(AccessibilityTest, ToolBarIsReachedAndWorkedByKeyboard) {
  auto* List = Find<QTreeView>("lvwMessages");
  QToolButton* Start = Button("tbnStart");
  QToolButton* Stop = Button("tbnStop");
  QToolButton* Clear = Button("tbnClear");
  QToolButton* Settings = Button("tbnSettings");
  for (QToolButton* B : {Start, Stop, Clear, Settings}) {
    QAccessibleInterface* Iface = Reader(B);
    ASSERT_NE(Iface, nullptr);
    EXPECT_EQ(Iface->role(), QAccessible::Button);
    EXPECT_FALSE(Iface->text(QAccessible::Name).isEmpty()) << B->objectName().toStdString();
  }
  EXPECT_EQ(Reader(Start)->text(QAccessible::Name), "Start");

  List->setFocus();
  ASSERT_TRUE(WaitFor([&] { return List->hasFocus(); }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(Start->hasFocus()) << "Tab reaches the tool bar at Start";
  EXPECT_TRUE(Reader(Start)->state().focusable);
  EXPECT_TRUE(Reader(Start)->state().focused);

  QTest::keyClick(Start, Qt::Key_Space);
  ASSERT_TRUE(Window->IsStarted()) << "Space presses";
  EXPECT_TRUE(Stop->hasFocus()) << "Start disabled itself: the focus moves to Stop";

  QTest::keyClick(Stop, Qt::Key_Right);
  EXPECT_TRUE(Clear->hasFocus());
  QTest::keyClick(Clear, Qt::Key_Right);
  EXPECT_TRUE(Settings->hasFocus());
  QTest::keyClick(Settings, Qt::Key_Right);
  EXPECT_TRUE(Stop->hasFocus()) << "round to the first enabled button; Start is disabled";
  QTest::keyClick(Stop, Qt::Key_Left);
  EXPECT_TRUE(Settings->hasFocus());
  QTest::keyClick(Settings, Qt::Key_Home);
  EXPECT_TRUE(Stop->hasFocus());

  // One stop of the Tab chain: Tab leaves the bar, Shift+Tab comes back where it was left.
  QTest::keyClick(Stop, Qt::Key_Tab);
  EXPECT_TRUE(List->hasFocus());
  QTest::keyClick(List, Qt::Key_Backtab);
  EXPECT_TRUE(Stop->hasFocus());

  // Held down, Enter presses once: not Start next, where the focus moves.
  HoldKey(Window.get(), Qt::Key_Return, 5);
  EXPECT_FALSE(Window->IsStarted()) << "Enter presses";
  EXPECT_TRUE(Start->hasFocus());

  // Settings from the keyboard: Enter opens the dialog, Esc closes it.
  QTest::keyClick(Start, Qt::Key_End);
  ASSERT_TRUE(Settings->hasFocus());
  bool Opened = false;
  QTimer::singleShot(0, [&] {
    QWidget* Dialog = QApplication::activeModalWidget();
    Opened = qobject_cast<TfrmSettings*>(Dialog) != nullptr;
    if (Dialog) QTest::keyClick(Dialog, Qt::Key_Escape);
  });
  QTest::keyClick(Settings, Qt::Key_Return);
  EXPECT_TRUE(Opened);
}

// In a window too narrow for the bar, the buttons that no longer fit are shown by the bar's
// extension button: the keyboard reaches it as the bar's last button, and through it Stop,
// which is then on no other control. The Tab stop leaves a button that the bar hides.
TEST_F(AccessibilityTest, NarrowWindowKeepsStartAndStopWithinKeyboardReach) {
  auto* List = Find<QTreeView>("lvwMessages");
  QToolButton* Start = Button("tbnStart");
  QToolButton* Stop = Button("tbnStop");
  List->setFocus();
  ASSERT_TRUE(WaitFor([&] { return List->hasFocus(); }));
  QTest::keyClick(List, Qt::Key_Tab);
  QTest::keyClick(Start, Qt::Key_Space);
  ASSERT_TRUE(Stop->hasFocus());

  NarrowUntilStopIsHidden();
#ifdef _WIN32
  // Windows keeps a window with a sizing border at least its minimum tracking width.
  if (Stop->isVisible())
    GTEST_SKIP() << "Windows keeps the window " << Window->width()
                 << " pixels wide, where Stop still fits the bar";
#endif
  ASSERT_FALSE(Stop->isVisible()) << "the window narrows until Stop no longer fits the bar";
  QToolButton* More = ExtensionButton();
  ASSERT_NE(More, nullptr) << "the bar shows its extension button";
  EXPECT_FALSE(Reader(More)->text(QAccessible::Name).isEmpty());

  List->setFocus();
  ASSERT_TRUE(WaitFor([&] { return List->hasFocus(); }));
  QTest::keyClick(List, Qt::Key_Tab);
  ASSERT_TRUE(More->hasFocus()) << "Tab reaches the bar: Start is disabled, Stop hidden";
  QTest::keyClick(More, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return Stop->isVisible(); })) << "Enter shows the hidden buttons";
  QTest::keyClick(More, Qt::Key_Right);
  ASSERT_TRUE(Stop->hasFocus()) << "round past the disabled Start";
  QTest::keyClick(Stop, Qt::Key_Return);
  EXPECT_FALSE(Window->IsStarted());
  EXPECT_TRUE(Start->hasFocus());
  HoldKey(Window.get(), Qt::Key_Return, 5);
  EXPECT_TRUE(Window->IsStarted()) << "held, Enter presses once: not Stop next";
}

// The Tab stop on the extension button of a narrow window: widened again, the bar hides that
// button, and Tab reaches the bar at the nearest button it shows, its last.
TEST_F(AccessibilityTest, TabStopLeavesTheExtensionButtonWhenTheWindowWidens) {
  auto* List = Find<QTreeView>("lvwMessages");
  QToolButton* Stop = Button("tbnStop");
  const int Wide = Window->width();
  List->setFocus();
  ASSERT_TRUE(WaitFor([&] { return List->hasFocus(); }));
  QTest::keyClick(List, Qt::Key_Tab);
  QTest::keyClick(Button("tbnStart"), Qt::Key_Space);
  ASSERT_TRUE(Stop->hasFocus());
  if (!NarrowUntilStopIsHidden())
    GTEST_SKIP() << "the window stays " << Window->width() << " pixels wide, where Stop fits";
  QToolButton* More = ExtensionButton();
  ASSERT_NE(More, nullptr);
  List->setFocus();
  ASSERT_TRUE(WaitFor([&] { return List->hasFocus(); }));
  QTest::keyClick(List, Qt::Key_Tab);
  ASSERT_TRUE(More->hasFocus()) << "the Tab stop left Stop for the extension button";

  List->setFocus();
  ASSERT_TRUE(WaitFor([&] { return List->hasFocus(); }));
  Window->resize(Wide, Window->height());
  ASSERT_TRUE(WaitFor([&] { return Stop->isVisible() && !More->isVisible(); }));
  QTest::keyClick(List, Qt::Key_Tab);
  EXPECT_TRUE(Button("tbnSettings")->hasFocus());
}

}  // namespace
