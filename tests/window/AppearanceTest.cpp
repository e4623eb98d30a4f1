// The program in a dark palette, as a dark desktop (or Windows' dark mode, through Qt's
// darkmode=2) gives it: every text of ours readable on what it is drawn on, measured on the
// painted pixels, and the lamp still seen. Light palettes stay as they are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "AboutForm.h"
#include "Appearance.h"
#include "Contrast.h"
#include "Ink.h"
#include "MainForm.h"
#include "MessageListModel.h"
#include "StatusLamp.h"
#include "StatusText.h"
#include "UnderWine.h"
#include "WindowTestSupport.h"

namespace {

// Qt's own dark palette for Windows (6.4, without the system's accent colours).
QPalette WindowsDarkPalette() {
  const QColor Background(0x1e, 0x1e, 0x1e), Accent(0x00, 0x55, 0xff);
  const QColor Button = Background.lighter(200);
  QPalette P(Qt::white, Button, Button.lighter(200), Button.darker(200), Button.darker(150),
             Qt::white, Qt::white, Background.lighter(150), Background);
  P.setColor(QPalette::Highlight, Accent);
  P.setColor(QPalette::HighlightedText, Qt::white);
  P.setColor(QPalette::Link, Qt::blue);
  P.setColor(QPalette::Inactive, QPalette::Highlight, Background);
  P.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9e, 0x9e, 0x9e));
  P.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9e, 0x9e, 0x9e));
  return P;
}

// A dark desktop's palette as GNOME's dark theme gives it to Qt programs.
QPalette DesktopDarkPalette() {
  const QColor Window(0x35, 0x35, 0x35), Text(0xee, 0xee, 0xec);
  QPalette P(Text, Window.lighter(120), Window.lighter(150), Window.darker(150), Window.darker(120),
             Text, Qt::white, QColor(0x2d, 0x2d, 0x2d), Window);
  P.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
  P.setColor(QPalette::HighlightedText, Qt::white);
  P.setColor(QPalette::Link, QColor(0x35, 0x84, 0xe4));
  return P;
}

void Report(const char* What, const TInk& Ink) {
  std::cout << "  " << What << ": " << Ink.Ink.name().toStdString() << " on "
            << Ink.Background.name().toStdString() << ", "
            << QString::number(Ink.Contrast(), 'f', 2).toStdString() << " : 1\n";
}

void ExpectWindowReadable(bool CheckSelection);

class AppearanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QApplication::setApplicationName("Quillmere");
    SavedStyle = QApplication::style()->name();
    SavedPalette = QApplication::palette();
  }
  void TearDown() override {
    QApplication::setStyle(SavedStyle);
    QApplication::setPalette(SavedPalette);
  }
  QString SavedStyle;
  QPalette SavedPalette;
  TTempHome Home;
};

// The main window with two rows, the first selected: its rows, status text and lamp measured
// on their pixels. The selected row is held to 4.5 : 1 only where CheckSelection says that the
// palette's selection colours are ours to answer for.
void ExpectWindowReadable(bool CheckSelection) {
  TUdpSender Sender;
  TfrmMain Window;
  Window.Port = 0;
  Window.show();
  QApplication::setActiveWindow(&Window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  Window.tbnStartClick();
  for (int I = 0; I < 2; ++I) Sender.Send(Window.ListeningPort(), "<13>Feb  5 17:32:18 host WWWWWWWW");
  ASSERT_TRUE(WaitFor([&] { return Window.Messages()->rowCount() == 2; }));
  auto* List = Window.findChild<QTreeView*>("lvwMessages");
  List->setFocus();
  List->selectionModel()->select(Window.Messages()->index(0, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);

  const QImage Rows = List->viewport()->grab().toImage();
  for (int Row = 0; Row < 2; ++Row) {
    const QRect Cell = List->visualRect(Window.Messages()->index(Row, 4)).adjusted(4, 2, -4, -2);
    const TInk Ink = InkOf(Rows, QRect(Cell.topLeft() * Rows.devicePixelRatio(),
                                       Cell.size() * Rows.devicePixelRatio()));
    Report(Row == 0 ? "selected row" : "row", Ink);
    if (Row == 1 || CheckSelection) {
      EXPECT_GE(Ink.Contrast(), 4.5) << "row " << Row;
    }
  }

  // A message cut short shows its whole text as its tool tip, in the tip's own colours.
  Sender.Send(Window.ListeningPort(), "<13>Feb  5 17:32:18 host " + std::string(400, 'W'));
  ASSERT_TRUE(WaitFor([&] { return Window.Messages()->rowCount() == 3; }));
  QLabel* Tip = HoverToolTip(List, Window.Messages()->index(2, TMessageListModel::ColMessage));
  ASSERT_NE(Tip, nullptr);
  const TInk TipInk = InkOf(Tip->grab().toImage());
  Report("cell tool tip", TipInk);
  if (UnderWine() && QApplication::style()->name() == QLatin1String("windowsvista")) {
    // Windows' style paints a tip's text in its visual theme's tooltip colour, and Wine's
    // light theme has #a6a6a6 on white there, which no program can change. What the tip must
    // do here is take that colour, not one of its own.
    EXPECT_EQ(TipInk.Ink, Tip->palette().color(QPalette::ToolTipText));
  } else {
    EXPECT_GE(TipInk.Contrast(), 4.5);
  }
  QToolTip::hideText();

  auto* Line = Window.findChild<TStatusText*>("StatusText");
  const TInk Status = InkOf(Line->grab().toImage());
  Report("status text", Status);
  EXPECT_GE(Status.Contrast(), 4.5);

  // The tool bar's pictures stand out from the bar as a picture must (3 : 1); a disabled
  // button is greyed by the style, as every disabled control.
  for (const char* Name : {"tbnStop", "tbnClear", "tbnSettings"}) {
    auto* Button = Window.findChild<QToolButton*>(Name);
    ASSERT_NE(Button, nullptr) << Name;
    const TInk Picture = PictureOf(Button->grab().toImage());
    Report(Name, Picture);
    EXPECT_GE(Picture.Contrast(), 3.0) << Name;
  }

  // Green on a dark bar may stand out less than a picture needs: then the lamp gets an outline.
  auto* Lamp = Window.findChild<TStatusLamp*>("StatusLamp");
  const TInk LampInk = InkOf(Lamp->grab().toImage());
  Report("lamp (started)", LampInk);
  EXPECT_GE(LampInk.Contrast(), 3.0);
}

class DarkWindow : public AppearanceTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DarkWindow, EveryTextOfTheWindowIsReadable) {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setPalette(QLatin1String(GetParam()) == QLatin1String("Windows")
                               ? WindowsDarkPalette()
                               : DesktopDarkPalette());
  FollowSystemAppearance();
  ExpectWindowReadable(true);
}

INSTANTIATE_TEST_SUITE_P(Palettes, DarkWindow, ::testing::Values("Windows", "desktop"));

// The window in the look the system gives it, the program's own start-up having chosen the
// style and palette: under Wine in Windows' dark mode (tests/e2e/run-windows-look.sh sets
// QUILLMERE_EXPECT_DARK there) Qt's dark palette in the Fusion style.
TEST_F(AppearanceTest, WindowInTheSystemsLookIsReadable) {
  const bool Dark = IsDarkPalette(QApplication::palette());
  if (qEnvironmentVariableIsSet("QUILLMERE_EXPECT_DARK")) {
    ASSERT_TRUE(Dark) << "the system's dark mode did not reach the program";
#ifdef _WIN32
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
#endif
  }
  std::cout << "  " << QApplication::style()->name().toStdString() << (Dark ? ", dark" : ", light")
            << "\n";
  // Qt's light Fusion palette selects in a blue that white meets at 3.7 : 1, as in every Qt
  // list; Windows' own style and the dark palettes are held to 4.5.
  ExpectWindowReadable(Dark || QApplication::style()->name().toLower() == "windowsvista");
}

// What a switch of mode does to a running program: the application takes the system's new
// palette, and a colour the program set on the application palette itself stays (Qt keeps
// the roles an application set when the system's colours change).
void SwitchSystemPalette(const QPalette& From, const QPalette& To) {
  const QPalette Now = QApplication::palette();
  QPalette Next = To;
  for (int Group = 0; Group < QPalette::NColorGroups; ++Group)
    for (int Role = 0; Role < QPalette::NColorRoles; ++Role) {
      const auto G = static_cast<QPalette::ColorGroup>(Group);
      const auto R = static_cast<QPalette::ColorRole>(Role);
      if (Now.color(G, R) != From.color(G, R)) Next.setColor(G, R, Now.color(G, R));
    }
  QApplication::setPalette(Next);
}

// The About box's address (4.5 : 1) and the tool bar's pictures (3 : 1), measured on their
// pixels as they are painted now.
void ExpectLinkAndPicturesReadable(TfrmMain& Window, TfrmAbout& Box) {
  const TInk Link = InkOf(Box.findChild<QLabel*>("Label4")->grab().toImage());
  Report("About box link", Link);
  EXPECT_GE(Link.Contrast(), 4.5) << "the About box's address";
  for (const char* Name : {"tbnStop", "tbnClear", "tbnSettings"}) {
    const TInk Picture = PictureOf(Window.findChild<QToolButton*>(Name)->grab().toImage());
    Report(Name, Picture);
    EXPECT_GE(Picture.Contrast(), 3.0) << Name;
  }
}

using TPaletteOf = QPalette (*)();

QPalette LightPalette() {
  const std::unique_ptr<QStyle> Fusion(QStyleFactory::create("Fusion"));
  return Fusion->standardPalette();
}

struct TModeSwitch {
  const char* Name;
  std::vector<TPaletteOf> Palettes;  // the first at start, then each switch
};

// Switched between light and dark both ways while the window and the About box are open,
// every text and picture stays readable: the link takes its colour from the palette at each
// change (Qt's dark palette for Windows keeps its links pure blue, 1.9 : 1 on its window; a
// link lightened for dark would stay on a light window), and the pictures are picked again.
// The style stays what the program started with, Fusion as for a dark start on Windows.
TEST_F(AppearanceTest, SwitchOfModeWhileOpenKeepsLinkAndPicturesReadable) {
  const std::vector<TModeSwitch> Switches = {
      {"light, dark for Windows, light", {LightPalette, WindowsDarkPalette, LightPalette}},
      {"dark for Windows, light, dark", {WindowsDarkPalette, LightPalette, WindowsDarkPalette}},
      {"desktop dark, light, desktop dark", {DesktopDarkPalette, LightPalette, DesktopDarkPalette}},
  };
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  for (const TModeSwitch& Switch : Switches) {
    SCOPED_TRACE(Switch.Name);
    std::cout << "  " << Switch.Name << "\n";
    QApplication::setPalette(Switch.Palettes.front()());
    FollowSystemAppearance();  // as the program starts
    TfrmMain Window;
    Window.Port = 0;
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Window.tbnStartClick();  // Stop enabled: its picture is the one drawn for the bar
    TfrmAbout Box(&Window);
    Box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
    ExpectLinkAndPicturesReadable(Window, Box);
    for (size_t Step = 1; Step < Switch.Palettes.size(); ++Step) {
      SwitchSystemPalette(Switch.Palettes[Step - 1](), Switch.Palettes[Step]());
      QApplication::processEvents();
      std::cout << "  switched to " << (IsDarkPalette(QApplication::palette()) ? "dark" : "light")
                << "\n";
      ExpectLinkAndPicturesReadable(Window, Box);
    }
    QApplication::setPalette(SavedPalette);
  }
}

}  // namespace
