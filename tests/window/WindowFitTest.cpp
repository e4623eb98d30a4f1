// The windows fit whatever scale the display has: the main window opens with its columns'
// width inside the screen's free area, its lamp and status line whole, and the settings
// dialog and the About box show every text uncut. Runs at the display's own scale; under Wine
// tests/e2e/run-windows-look.sh runs it again at 125, 150 and 200 %.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTreeView>
#include <iostream>

#include "AboutForm.h"
#include "MainForm.h"
#include "SettingsDlg.h"
#include "StatusLamp.h"
#include "StatusText.h"
#include "WindowTestSupport.h"

namespace {

void ShowAndWait(QWidget& Window) {
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
}

std::string Name(const QWidget* Widget) { return Widget->objectName().toStdString(); }

// Every text the window shows is whole: each control's text fits the room the control gives
// it, and each control lies inside its parent. On screen, through the scale.
void ExpectEveryTextWhole(const QWidget& Window) {
  std::cout << "  " << Name(&Window) << " at " << Window.devicePixelRatioF() * 100
            << " %: " << Window.width() << " x " << Window.height() << "\n";
  const QRect Free = Window.screen()->availableGeometry();
  EXPECT_TRUE(Free.contains(Window.frameGeometry()))
      << Name(&Window) << " leaves the screen's free area";
  for (const QWidget* Child : Window.findChildren<QWidget*>()) {
    if (!Child->isVisibleTo(&Window) || Child->isWindow()) continue;
    EXPECT_TRUE(Child->parentWidget()->rect().contains(Child->geometry()))
        << Name(Child) << " is cut by " << Name(Child->parentWidget());
    const QFontMetrics Metrics = Child->fontMetrics();
    int Needed = 0;
    QString Text;
    if (const auto* Label = qobject_cast<const QLabel*>(Child)) {
      Text = Label->text();
      Needed = Metrics.horizontalAdvance(Text);
      EXPECT_LE(Metrics.height(), Label->contentsRect().height()) << Name(Child);
      EXPECT_LE(Needed, Label->contentsRect().width()) << Name(Child) << ": " << Text.toStdString();
    } else if (const auto* Box = qobject_cast<const QCheckBox*>(Child)) {
      EXPECT_LE(Box->sizeHint().width(), Box->width()) << Name(Child);
      EXPECT_LE(Metrics.height(), Box->height()) << Name(Child);
    } else if (const auto* Button = qobject_cast<const QAbstractButton*>(Child)) {
      Text = Button->text();
      const int Margin = Child->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, Child);
      EXPECT_LE(Metrics.horizontalAdvance(Text) + Margin, Button->width()) << Name(Child);
      EXPECT_LE(Metrics.height(), Button->height()) << Name(Child);
    } else if (const auto* Group = qobject_cast<const QGroupBox*>(Child)) {
      EXPECT_LE(Metrics.horizontalAdvance(Group->title()), Group->width()) << Name(Child);
    }
  }
}

TEST(WindowFitTest, MainWindowOpensWithItsColumnsInsideTheScreen) {
  TTempHome Home;
  TfrmMain Window;
  ShowAndWait(Window);
  const QRect Free = Window.screen()->availableGeometry();
  std::cout << "  screen " << Free.width() << " x " << Free.height() << " free, window "
            << Window.frameGeometry().width() << " x " << Window.frameGeometry().height()
            << " with its frame, at " << Window.devicePixelRatioF() * 100 << " %\n";
  EXPECT_TRUE(Free.contains(Window.frameGeometry())) << "frame and title bar on the screen";

  // Rows bring the vertical scroll bar; beside it, every column keeps at least its first
  // width (the Message column takes what is left), or the list would scroll across. Only a
  // screen too narrow for the columns may cut them, and then the window fills it.
  auto* List = Window.findChild<QTreeView*>("lvwMessages");
  for (int Row = 0; Row < 200; ++Row) Window.WMSyslogMessage("<13>row", 0x0100007F);
  ASSERT_TRUE(WaitFor([&] { return List->verticalScrollBar()->maximum() > 0; }));
  QCoreApplication::processEvents();
  if (Window.frameGeometry().width() < Free.width()) {
    EXPECT_EQ(List->horizontalScrollBar()->maximum(), 0) << "every column beside the scroll bar";
  }

  // The lamp keeps its circle and the status line its one line of text.
  auto* Lamp = Window.findChild<TStatusLamp*>("StatusLamp");
  auto* Line = Window.findChild<TStatusText*>("StatusText");
  EXPECT_GE(std::min(Lamp->width() - 1, Lamp->height() - 2), 12) << "the lamp's circle";
  EXPECT_LE(Lamp->height(), Window.statusBar()->height());
  EXPECT_GE(Line->contentsRect().height(), Line->fontMetrics().height());
}

TEST(WindowFitTest, SettingsDialogAndAboutBoxShowAllTheirText) {
  QWidget Owner;
  Owner.resize(600, 457);
  ShowAndWait(Owner);
  {
    TfrmSettings Dialog(&Owner);
    Dialog.Load(514, true, "C:\\Logs\\syslog.log");
    ShowAndWait(Dialog);
    ExpectEveryTextWhole(Dialog);
  }
  {
    TfrmAbout Box(&Owner);
    ShowAndWait(Box);
    ExpectEveryTextWhole(Box);
  }
}

}  // namespace
