// The main window with real collectors on loopback, the real store in a temporary home and
// real log files, offscreen.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <thread>

#include "ColumnWidths.h"
#include "LostCount.h"
#include "MainForm.h"
#include "MessageDelegate.h"
#include "MessageListModel.h"
#include "ReceiveTime.h"
#include "StatusLamp.h"
#include "SyslogServer.h"
#include "UDPLib.h"
#include "WindowTestSupport.h"

namespace {

// Exercises the whole path of a message through the window: a datagram sent on loopback is taken
// by the collector thread, handed to the window's thread, written to the log and added to the
// list. Tests of the list alone skip the network and call WMSyslogMessage directly, without Start.
// Deliveries and list updates need the window's event loop, so results are awaited with WaitFor
// rather than read at once. Each test sets up its store file, LogFile or Port before the step that
// reads it, and makes its own window.
class MainFormTest : public ::testing::Test {
 protected:
  TTempHome Home;
  TUdpSender Sender;

  // The name turns up as the title of error boxes, which the port-in-use test checks.
  void SetUp() override { QApplication::setApplicationName("Quillmere"); }

  std::unique_ptr<TfrmMain> MakeWindow() {
    auto Window = std::make_unique<TfrmMain>();
    Window->show();
    // Keyboard input such as the copy shortcut reaches only an active window, so the helper waits
    // for activation before handing the window out.
    QApplication::setActiveWindow(Window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    return Window;
  }
  // Starts on a port of the system's choice and returns it.
  static uint16_t Start(TfrmMain& Window) {
    // Port stays 0 after the start. Only ListeningPort knows the number the system chose, and
    // senders need that one.
    Window.Port = 0;
    Window.tbnStartClick();
    EXPECT_TRUE(Window.IsStarted());
    return Window.ListeningPort();
  }
  static int Rows(TfrmMain& Window) { return Window.Messages()->rowCount(); }
  // Rows handed to the window join the list at its next frame.
  static bool Shown(TfrmMain& Window) { return Window.Messages()->StagedCount() == 0; }
  static QString Cell(TfrmMain& Window, int Row, int Column) {
    return Window.Messages()->index(Row, Column).data().toString();
  }
  static TStatusLamp* Lamp(TfrmMain& Window) { return Window.findChild<TStatusLamp*>(); }
  std::string LogPath() const { return (Home.Path() + "/syslog.log").toStdString(); }

  // Checks the buttons, status text and lamp together, so a window that stopped but left one of
  // them in the started state is caught.
  static void ExpectStopped(TfrmMain& Window) {
    EXPECT_FALSE(Window.IsStarted());
    EXPECT_TRUE(Window.Form().tbnStart->isEnabled());
    EXPECT_FALSE(Window.Form().tbnStop->isEnabled());
    EXPECT_EQ(Window.StatusText(), "Syslog collector is stopped.");
    EXPECT_EQ(Lamp(Window)->Color(), QColor(255, 0, 0));
  }
};

TEST_F(MainFormTest, OpensStoppedEvenWithStoredSettings) {
  // The store must be written before the window is made, since the settings are loaded while it
  // opens. A dword is hexadecimal: 00001234 is port 4660.
  Home.WriteStore("\"Port\"=dword:00001234\r\n\"SaveLog\"=dword:00000001\r\n\"Log\"=\"" +
                  LogPath() + "\"");
  auto Window = MakeWindow();
  ExpectStopped(*Window);
  EXPECT_EQ(Window->Port, 0x1234);
  EXPECT_EQ(Window->LogFile, LogPath());
  EXPECT_EQ(Window->windowTitle(), QUILLMERE_WINDOW_TITLE);
}

// The given widths are for an 8 point dialog font; the list's own font may be wider. At the
// default font and at 14 pt a full time stamp and a 15-character address fit, and no
// column is narrower than given.
TEST_F(MainFormTest, ColumnsFitTheFontInUse) {
  const QFont Default = QApplication::font();
  QFont Large = Default;
  Large.setPointSize(14);
  int MessageWidthAtDefault = 0;
  for (const QFont& Font : {Default, Large}) {
    SCOPED_TRACE(Font.pointSize());
    QApplication::setFont(Font);
    auto Window = MakeWindow();
    QTreeView* List = Window->Form().lvwMessages;
    const QFontMetrics Metrics(List->font());
    // A cell draws its text with a margin on both sides, so a column needs the text's width plus
    // two margins.
    const int Padding = 2 * TMessageDelegate::TextMargin(List);
    std::cout << "columns at " << List->font().pointSize() << " pt:";
    for (int Column = 0; Column < TMessageListModel::ColumnCount; ++Column) {
      std::cout << ' ' << List->columnWidth(Column);
      EXPECT_GE(List->columnWidth(Column), GivenColumnWidths[static_cast<size_t>(Column)]);
    }
    std::cout << '\n';
    const QString Now = QString::fromStdString(FormatReceiveTime(std::time(nullptr)));
    EXPECT_GE(List->columnWidth(TMessageListModel::ColDate),
              Metrics.horizontalAdvance(Now) + Padding);
    EXPECT_GE(List->columnWidth(TMessageListModel::ColSender),
              Metrics.horizontalAdvance(QStringLiteral("192.168.100.200")) + Padding);
    // The default font comes first in the loop, so its message column width is recorded before the
    // 14 point pass compares against it. The message column has to grow strictly, while the others
    // need only hold their sample text.
    if (Font == Default)
      MessageWidthAtDefault = List->columnWidth(TMessageListModel::ColMessage);
    else
      EXPECT_GT(List->columnWidth(TMessageListModel::ColMessage), MessageWidthAtDefault);
  }
  // The font belongs to the whole application and would carry over into later tests.
  QApplication::setFont(Default);
}

// The window opens as large as its columns need, at the default font and at 14 pt: the
// list shows all five columns without a horizontal scroll bar, also once rows bring the
// vertical one, and the window is never larger than the screen's free area (a screen too
// small for the columns gets the bar). The offscreen screen is 800 pixels wide; CTest runs
// this again on a full HD one (window_size_full_hd), where both fonts fit.
TEST_F(MainFormTest, WindowOpensAtTheSizeItsColumnsNeed) {
  const QFont Default = QApplication::font();
  QFont Large = Default;
  Large.setPointSize(14);
  for (const QFont& Font : {Default, Large}) {
    SCOPED_TRACE(Font.pointSize());
    QApplication::setFont(Font);
    auto Window = MakeWindow();
    QTreeView* List = Window->Form().lvwMessages;
    const QSize Available = Window->screen()->availableGeometry().size();
    int Columns = 0;
    for (int Column = 0; Column < TMessageListModel::ColumnCount; ++Column)
      Columns += List->columnWidth(Column);
    std::cout << "window at " << Font.pointSize() << " pt: " << Window->width() << " x "
              << Window->height() << ", columns " << Columns << ", screen " << Available.width()
              << " x " << Available.height() << '\n';
    EXPECT_LE(Window->width(), Available.width());
    EXPECT_LE(Window->height(), Available.height());
    // The lower bounds shrink with the screen: on one 500 pixels wide, the window need only be 500
    // wide, not 600.
    EXPECT_GE(Window->width(), std::min(600, Available.width()));
    EXPECT_GE(Window->height(), std::min(457, Available.height()));
    // Room is needed for the columns, the frame on both sides and the vertical scroll bar, which
    // takes its width from the columns once there are enough rows.
    const bool ScreenHoldsColumns =
        Columns + 2 * List->frameWidth() + List->verticalScrollBar()->sizeHint().width() <=
        Available.width();
    if (!ScreenHoldsColumns) {
      std::cout << "the columns do not fit this screen: only the fitting was checked\n";
      continue;
    }
    // Lets pending layout work finish, so the scroll range read next belongs to the final size.
    QCoreApplication::processEvents();
    EXPECT_EQ(List->horizontalScrollBar()->maximum(), 0);
    // 200 rows are more than the window can show, which forces the vertical bar. The horizontal
    // range is then checked again, with the viewport narrower by that bar.
    for (int Row = 0; Row < 200; ++Row) Window->WMSyslogMessage("<13>row", 0x0100007F);
    ASSERT_TRUE(WaitFor([&] { return List->verticalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(List->horizontalScrollBar()->maximum(), 0);
  }
  QApplication::setFont(Default);
}

// Widened or maximized, the window gives the Message column all the room beyond the other
// columns, so that long messages read up to the list's edge; a column the user dragged wider
// keeps its width through later changes of the window's size; a window narrower than the
// columns keeps the Message column's first width and scrolls across. CTest runs this again
// on a full HD screen (list_width_full_hd).
TEST_F(MainFormTest, MessageColumnTakesTheRoomOfAWideWindow) {
  auto Window = MakeWindow();
  QTreeView* List = Window->Form().lvwMessages;
  QHeaderView* Header = List->header();
  QWidget* Port = List->viewport();
  constexpr int Message = TMessageListModel::ColMessage;
  constexpr int Host = TMessageListModel::ColHost;
  const int FirstMessageWidth = List->columnWidth(Message);
  // Enough rows for the vertical scroll bar, whose width the Message column then gives up.
  for (int Row = 0; Row < 200; ++Row)
    Window->WMSyslogMessage("<13>Feb  5 17:32:18 host " + std::string(500, 'm'), 0x0100007F);
  ASSERT_TRUE(WaitFor([&] { return Shown(*Window) && List->verticalScrollBar()->maximum() > 0; }));

  const auto MessageEnd = [&] {
    return Header->sectionViewportPosition(Message) + Header->sectionSize(Message);
  };
  const auto FillsTheList = [&] { return MessageEnd() == Port->width(); };
  const auto Report = [&](const char* Shape) {
    std::cout << Shape << ": window " << Window->width() << " px, the Message column "
              << List->columnWidth(Message) << " px ends at " << MessageEnd()
              << ", the list's viewport at " << Port->width() << '\n';
  };
  const auto Widen = [&](int Width) {
    Window->showNormal();
    Window->resize(Width, Window->height());
    return WaitFor([&] { return Window->width() == Width && FillsTheList(); }, 2000);
  };

  // From its first size, which the screen holds.
  Window->showMaximized();
  const int ScreenWidth = Window->screen()->availableGeometry().width();
  EXPECT_TRUE(WaitFor(
      [&] { return Window->frameGeometry().width() >= ScreenWidth && FillsTheList(); }, 2000));
  Report("maximized");
  EXPECT_EQ(MessageEnd(), Port->width());
  EXPECT_TRUE(Widen(1270));
  Report("widened");
  EXPECT_EQ(MessageEnd(), Port->width());
  EXPECT_EQ(List->horizontalScrollBar()->maximum(), 0);

  // The user drags the Host column's right border 60 pixels to the right.
  const int HostWidth = List->columnWidth(Host);
  const int Border = Header->sectionViewportPosition(Host) + Header->sectionSize(Host) - 1;
  const int Middle = Header->height() / 2;
  QTest::mousePress(Header->viewport(), Qt::LeftButton, {}, QPoint(Border, Middle));
  QTest::mouseMove(Header->viewport(), QPoint(Border + 30, Middle));
  QTest::mouseMove(Header->viewport(), QPoint(Border + 60, Middle));
  QTest::mouseRelease(Header->viewport(), Qt::LeftButton, {}, QPoint(Border + 60, Middle));
  EXPECT_EQ(List->columnWidth(Host), HostWidth + 60);
  EXPECT_TRUE(WaitFor(FillsTheList, 2000)) << "the Message column gives the room up";
  EXPECT_TRUE(Widen(1000));
  EXPECT_TRUE(Widen(1270));
  EXPECT_EQ(List->columnWidth(Host), HostWidth + 60) << "the user's width holds";

  Window->resize(400, Window->height());
  ASSERT_TRUE(WaitFor([&] { return Window->width() == 400; }));
  QCoreApplication::processEvents();
  EXPECT_GE(List->columnWidth(Message), FirstMessageWidth);
  EXPECT_GT(List->horizontalScrollBar()->maximum(), 0) << "the list scrolls across";
}

// The tool tip's text as the user reads it: taken as plain or rich text the way its label
// takes it.
QString Reads(const QLabel& Tip) {
  const bool Rich = Tip.textFormat() == Qt::RichText ||
                    (Tip.textFormat() == Qt::AutoText && Qt::mightBeRichText(Tip.text()));
  if (!Rich) return Tip.text();
  QTextDocument Document;
  Document.setHtml(Tip.text());
  return Document.toPlainText();
}

struct TCellTipRow {
  const char* Name;
  std::string Datagram;
  int Column;
  bool Cut;  // in the window's first size, with the Host column narrowed
};

// A cell cut short shows its whole text as its tool tip, read as the cell reads it: markup
// stays literal, control characters are the cell's symbols, runs of spaces stay, and a long
// message is as long as the cell's text and wrapped inside the screen. A cell that shows all
// of its text has no tip, also right after one that had.
TEST_F(MainFormTest, ACellCutShortShowsItsWholeTextAsItsToolTip) {
  const std::vector<TCellTipRow> Rows = {
      {"short message", "<13>Feb  5 17:32:18 host short", TMessageListModel::ColMessage, false},
      {"markup", "<13>Feb  5 17:32:18 host <b>bold</b> &amp; <img src=x> " + std::string(300, 'm'),
       TMessageListModel::ColMessage, true},
      {"control characters", "line one\r\nline two\tand\x1b[31m " + std::string(300, 'c'),
       TMessageListModel::ColMessage, true},
      {"runs of spaces", "a    b     c " + std::string(300, 's'), TMessageListModel::ColMessage,
       true},
      {"8 KB message", std::string(8000, 'w'), TMessageListModel::ColMessage, true},
      {"long host", "<13>Feb  5 17:32:18 a-rather-long-host-name x", TMessageListModel::ColHost,
       true},
      {"short host", "<13>Feb  5 17:32:18 h x", TMessageListModel::ColHost, false},
  };
  auto Window = MakeWindow();
  QTreeView* List = Window->Form().lvwMessages;
  List->setColumnWidth(TMessageListModel::ColHost, 40);
  for (const TCellTipRow& Row : Rows) Window->WMSyslogMessage(Row.Datagram, 0x0100007F);
  ASSERT_TRUE(WaitFor([&] { return Shown(*Window); }));
  const int ScreenWidth = Window->screen()->availableGeometry().width();

  for (int Row = 0; Row < static_cast<int>(Rows.size()); ++Row) {
    const TCellTipRow& Case = Rows[static_cast<size_t>(Row)];
    SCOPED_TRACE(Case.Name);
    const QModelIndex Index = Window->Messages()->index(Row, Case.Column);
    const QString CellText = Index.data().toString();
    QLabel* Tip = HoverToolTip(List, Index);
    if (!Case.Cut) {
      EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
      continue;
    }
    ASSERT_NE(Tip, nullptr);
    // The tip breaks its text into lines; the line breaks are all it adds.
    EXPECT_EQ(Reads(*Tip).remove(u'\n').toStdString(), CellText.toStdString());
    EXPECT_LE(CellText.size(), 1025) << "as bounded as the cell's text";
    EXPECT_LE(Tip->width(), ScreenWidth);
  }
  EXPECT_TRUE(Cell(*Window, 1, 4).startsWith("<b>bold</b> &amp; <img src=x> "));
  EXPECT_TRUE(Cell(*Window, 2, 4).startsWith(u"line one\u240d\u240aline two\u2409and\u241b[31m "));
  EXPECT_TRUE(Cell(*Window, 3, 4).startsWith("a    b     c "));
  QToolTip::hideText();
}

// The status text gives way to the window: a long log path is cut in the status line (its
// whole text in the tool tip) and never widens the window, also after Stop.
TEST_F(MainFormTest, ALongLogPathNeverWidensTheWindow) {
  auto Window = MakeWindow();
  QTest::qWait(50);
  auto* Status = Window->findChild<QWidget*>(QStringLiteral("StatusText"));
  ASSERT_NE(Status, nullptr);
  const int Width = Window->width();
  const int StatusMinimum = Status->minimumSizeHint().width();
  [[maybe_unused]] const int MinimumWidth = Window->minimumSizeHint().width();
  const auto ExpectNoWider = [&] {
    EXPECT_EQ(Window->width(), Width);
    EXPECT_EQ(Status->minimumSizeHint().width(), StatusMinimum);
#ifndef _WIN32
    // Windows counts the drops of every program on the computer, so a loss field may come
    // and go with another test's flood there; elsewhere nothing else changes the minimum.
    EXPECT_EQ(Window->minimumSizeHint().width(), MinimumWidth);
#endif
  };
  Window->LogFile = "/var/log/" + std::string(241, 'p');
  ASSERT_NE(Start(*Window), 0);
  QTest::qWait(50);
  ExpectNoWider();
  EXPECT_EQ(Status->toolTip(), Window->StatusText());
  Window->Form().tbnStop->trigger();
  QTest::qWait(50);
  ExpectNoWider();
}

TEST_F(MainFormTest, StatusAndLampFollowTheState) {
  auto Window = MakeWindow();
  ExpectStopped(*Window);

  // Set before Start so that the status text composed there already names the log.
  Window->LogFile = LogPath();
  const uint16_t Port = Start(*Window);
  ASSERT_NE(Port, 0);
  EXPECT_FALSE(Window->Form().tbnStart->isEnabled());
  EXPECT_TRUE(Window->Form().tbnStop->isEnabled());
  EXPECT_EQ(Window->StatusText(),
            QString::fromStdString("Syslog collector is started. Port: 0. Log: " + LogPath()));
  EXPECT_EQ(Lamp(*Window)->Color(), QColor(0, 128, 0));

  // LogFile is a plain string, so changing it does not refresh anything. The status text follows
  // only after UpdateStatus.
  Window->LogFile.clear();
  Window->UpdateStatus();
  EXPECT_EQ(Window->StatusText(), "Syslog collector is started. Port: 0. No log.");

  Window->tbnStopClick();
  ExpectStopped(*Window);
}

TEST_F(MainFormTest, DatagramBecomesARowAndALogLine) {
  auto Window = MakeWindow();
  Window->LogFile = LogPath();
  const uint16_t Port = Start(*Window);
  // The priority is facility times 8 plus severity: 34 = 4 * 8 + 2, which gives Security and
  // Critical. The time and host are cut from the text into their own columns, and the sender comes
  // from the socket's address.
  Sender.Send(Port, "<34>Oct 11 22:14:15 mymachine su: 'su root' failed");
  ASSERT_TRUE(WaitFor([&] { return Rows(*Window) == 1; }));
  EXPECT_EQ(Cell(*Window, 0, 0), "Security.Critical");
  EXPECT_EQ(Cell(*Window, 0, 1), "Oct 11 22:14:15");
  EXPECT_EQ(Cell(*Window, 0, 2), "127.0.0.1");
  EXPECT_EQ(Cell(*Window, 0, 3), "mymachine");
  EXPECT_EQ(Cell(*Window, 0, 4), "su: 'su root' failed");
  // The log gets the datagram as it came, priority included, with only the line end added.
  EXPECT_EQ(ReadFile(LogPath()), "<34>Oct 11 22:14:15 mymachine su: 'su root' failed\r\n");
}

TEST_F(MainFormTest, EmptyDatagramGivesNoneNoneAndAnEmptyLogLine) {
  auto Window = MakeWindow();
  Window->LogFile = LogPath();
  const uint16_t Port = Start(*Window);
  // With no priority to read, both halves become None, and with no time stamp the receive time
  // stands in. The empty message still counts as one, so it gets a row and a line of its own in
  // the log.
  Sender.Send(Port, "");
  ASSERT_TRUE(WaitFor([&] { return Rows(*Window) == 1; }));
  EXPECT_EQ(Cell(*Window, 0, 0), "None.None");
  EXPECT_FALSE(Cell(*Window, 0, 1).isEmpty());  // the receive time
  EXPECT_EQ(Cell(*Window, 0, 2), "127.0.0.1");
  EXPECT_EQ(Cell(*Window, 0, 3), "");
  EXPECT_EQ(Cell(*Window, 0, 4), "");
  EXPECT_EQ(ReadFile(LogPath()), "\r\n");
}

TEST_F(MainFormTest, StartStopStartBindsThePortAgain) {
  auto Window = MakeWindow();
  const uint16_t Port = Start(*Window);
  Window->tbnStopClick();
  // Asks for the very port just used instead of 0. The bind succeeds only if Stop has really
  // closed the old socket, and the datagram then shows that the second collector receives.
  Window->Port = Port;
  Window->tbnStartClick();
  ASSERT_TRUE(Window->IsStarted());
  Sender.Send(Port, "again");
  ASSERT_TRUE(WaitFor([&] { return Rows(*Window) == 1; }));
  EXPECT_EQ(Cell(*Window, 0, 4), "again");
}

TEST_F(MainFormTest, PortInUseShowsTheBindErrorAndStaysStopped) {
  // Holds the port for the whole test, so the window's bind has to fail.
  TUDPSocket Taken;
  Taken.CreateSocket();
  Taken.Bind(0);
  auto Window = MakeWindow();
  Window->Port = Taken.LocalPort();
  // Must be in place before the start is triggered, because the box opens during that call.
  TBoxCatcher Boxes;
  Window->Form().tbnStart->trigger();
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], QString("Unable to bind socket on %1 port.").arg(Taken.LocalPort()));
  EXPECT_EQ(Boxes.Titles[0], "Quillmere");
  ExpectStopped(*Window);
}

TEST_F(MainFormTest, FailedLoadShowsTheErrorAndOpensStopped) {
  // The port is stored as a string where a dword is expected, so loading fails on its type even
  // though the digits would make a valid port.
  Home.WriteStore("\"Port\"=\"80\"");
  // Created before the window, since the load error is shown while the window opens.
  TBoxCatcher Boxes;
  auto Window = MakeWindow();
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], "Invalid data type for 'Port'");  // ends in a quote: no full stop
  // After a failed load the defaults stand: port 514 and no log.
  EXPECT_EQ(Window->Port, 514);
  EXPECT_TRUE(Window->LogFile.empty());
  ExpectStopped(*Window);
}

TEST_F(MainFormTest, LogErrorShowsTheBoxAddsNoRowAndTheNextDatagramIsHandled) {
  auto Window = MakeWindow();
  // The folder does not exist. Start still succeeds, as the log is first touched when a datagram
  // arrives, so the error appears only after the first send.
  Window->LogFile = (Home.Path() + "/missing/folder.log").toStdString();
  const uint16_t Port = Start(*Window);
  TBoxCatcher Boxes;
  Sender.Send(Port, "first");
  ASSERT_TRUE(WaitFor([&] { return Boxes.Texts.size() == 1; }));
  EXPECT_EQ(Boxes.Texts[0], "Invalid filename.");
  // The log is written before the row is added, and a failed write drops the row as well.
  EXPECT_EQ(Rows(*Window), 0);

  // The collector is not restarted: the path is looked up at each delivery, so the new one applies
  // to the next datagram.
  Window->LogFile = LogPath();
  Sender.Send(Port, "second");
  ASSERT_TRUE(WaitFor([&] { return Rows(*Window) == 1; }));
  EXPECT_EQ(Cell(*Window, 0, 4), "second");
  EXPECT_EQ(ReadFile(LogPath()), "second\r\n");
  // A failed write must not create the folder either.
  EXPECT_FALSE(QDir(Home.Path() + "/missing").exists());
}

TEST_F(MainFormTest, ListNeverExceeds1001Rows) {
  auto Window = MakeWindow();
  // One row more than the limit of 1001, so exactly one has to go. The oldest is dropped: "message
  // 2" ends up first and "message 1002" last, at index 1000.
  for (int I = 1; I <= 1002; ++I) {
    const std::string Text = "message " + std::to_string(I);
    Window->WMSyslogMessage(Text, 0x0100007F);
    // Checked after each message, not just at the end, so going over the limit for a moment would
    // fail too.
    ASSERT_LE(Rows(*Window), TMessageListModel::MaxRows);
    if (I % 100 == 0) QTest::qWait(1);  // frames come and go meanwhile
  }
  // Rows still staged are not in the list yet, and the last cell could not be read before they
  // join it.
  ASSERT_TRUE(WaitFor([&] { return Shown(*Window); }));
  EXPECT_EQ(Rows(*Window), 1001);
  EXPECT_EQ(Cell(*Window, 0, 4), "message 2");
  EXPECT_EQ(Cell(*Window, 1000, 4), "message 1002");
}

TEST_F(MainFormTest, ANewRowKeepsTheListScrolledWhereTheUserReadsAcross) {
  auto Window = MakeWindow();
  Window->resize(300, 300);  // narrower than the columns, so the list scrolls across
  QTreeView* List = Window->Form().lvwMessages;
  for (int I = 1; I <= 100; ++I)
    Window->WMSyslogMessage("row " + std::to_string(I) + std::string(300, 'x'), 0x0100007F);
  QScrollBar* Across = List->horizontalScrollBar();
  // Both conditions matter: the rows have to be in the list, and the scroll range has to be worked
  // out, or setting the maximum below would leave the list at the left edge.
  ASSERT_TRUE(WaitFor([&] { return Shown(*Window) && Across->maximum() > 0; }));
  Across->setValue(Across->maximum());
  const int Kept = Across->value();

  Window->WMSyslogMessage("the newest", 0x0100007F);
  // Looks at the vertical position only. The list is scrolled to the right, so parts of the row
  // lie outside the viewport sideways, and a test for the full rectangle could fail though the row
  // is in view.
  const auto NewestRowIsInView = [&] {
    const QRect Row = List->visualRect(Window->Messages()->index(Rows(*Window) - 1, 4));
    return Shown(*Window) && Row.top() >= 0 && Row.bottom() < List->viewport()->height();
  };
  EXPECT_TRUE(WaitFor(NewestRowIsInView));
  EXPECT_EQ(Across->value(), Kept);
}

TEST_F(MainFormTest, TheNewestRowIsScrolledIntoViewWhateverTheUserScrolledTo) {
  auto Window = MakeWindow();
  QTreeView* List = Window->Form().lvwMessages;
  // Requires the whole first cell of the last row inside the viewport. StagedCount has to be zero
  // as well, or the last row in the list might not be the newest message.
  const auto NewestIsShown = [&] {
    const QModelIndex Newest = Window->Messages()->index(Rows(*Window) - 1, 0);
    return Shown(*Window) && List->viewport()->rect().contains(List->visualRect(Newest));
  };
  for (int I = 1; I <= 300; ++I) Window->WMSyslogMessage("row " + std::to_string(I), 0x0100007F);
  EXPECT_TRUE(WaitFor(NewestIsShown));

  List->scrollToTop();
  // A lone row after a quiet spell, and then a quick stream: each ends up in view.
  QTest::qWait(100);
  Window->WMSyslogMessage("after the user scrolled up", 0x0100007F);
  EXPECT_TRUE(WaitFor(NewestIsShown));
  List->scrollToTop();
  // The short wait after each message turns the event loop, so the rows are spread over several
  // frames instead of joining the list in one batch.
  for (int I = 1; I <= 50; ++I) {
    Window->WMSyslogMessage("stream " + std::to_string(I), 0x0100007F);
    QTest::qWait(1);
  }
  EXPECT_TRUE(WaitFor(NewestIsShown));
  EXPECT_EQ(Cell(*Window, Rows(*Window) - 1, 4), "stream 50");
}

TEST_F(MainFormTest, CopyPutsTheSelectedRowsInListOrder) {
  auto Window = MakeWindow();
  // Priority 13 is 1 * 8 + 5, so UserLevel and Notice. The day is padded with two spaces in the
  // datagram, but the copied text has one.
  for (int I = 1; I <= 8; ++I)
    Window->WMSyslogMessage(
        "<13>Feb  5 17:32:18 host" + std::to_string(I) + " text " + std::to_string(I), 0x0A01A8C0);
  ASSERT_TRUE(WaitFor([&] { return Rows(*Window) == 8; }));
  QItemSelectionModel* Selection = Window->Form().lvwMessages->selectionModel();
  // With no row selected, Copy must put nothing on the clipboard.
  Window->miCopyClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "");

  // Rows 7 and 3 (1-based), selected in reverse order.
  for (int Row : {6, 2})
    Selection->select(Window->Messages()->index(Row, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Window->miCopyClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "UserLevel.Notice Feb 5 17:32:18 192.168.1.10 host3 text 3\r\n"
            "UserLevel.Notice Feb 5 17:32:18 192.168.1.10 host7 text 7\r\n");
}

TEST_F(MainFormTest, CopyKeepsTheBytesAndShortcutCopies) {
  auto Window = MakeWindow();
  // 0xE9 followed by "t" is not valid UTF-8, yet it has to show as é. The line feed appears in the
  // cell as the symbol U+240A to keep the row on one line, while the copied text has the real line
  // feed again.
  Window->WMSyslogMessage("line\nbreak \xE9t\xE9", 0x0100007F);
  ASSERT_TRUE(WaitFor([&] { return Rows(*Window) == 1; }));
  EXPECT_EQ(Cell(*Window, 0, 4), QString::fromUtf8("line\u240Abreak \u00E9t\u00E9"));
  Window->Form().lvwMessages->selectAll();
  // The shortcut is sent to the list, which needs the focus to act on it.
  Window->Form().lvwMessages->setFocus();
  QTest::keyClick(Window->Form().lvwMessages, Qt::Key_C, Qt::ControlModifier);
  // The two spaces after the address surround the empty host field: the fields are joined by
  // single spaces even when one is empty.
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QString::fromUtf8("None.None ") + Cell(*Window, 0, 1) +
                QString::fromUtf8(" 127.0.0.1  line\nbreak \u00E9t\u00E9\r\n"));
}

TEST_F(MainFormTest, ClearWhileStartedEmptiesTheListAndRowsKeepArriving) {
  auto Window = MakeWindow();
  Window->LogFile = LogPath();
  const uint16_t Port = Start(*Window);
  Sender.Send(Port, "one");
  ASSERT_TRUE(WaitFor([&] { return Rows(*Window) == 1; }));
  // Only the list is emptied. The collector keeps its socket, so the second datagram goes to the
  // same port.
  Window->Form().tbnClear->trigger();
  EXPECT_EQ(Rows(*Window), 0);
  Sender.Send(Port, "two");
  ASSERT_TRUE(WaitFor([&] { return Rows(*Window) == 1; }));
  EXPECT_EQ(Cell(*Window, 0, 4), "two");
  EXPECT_EQ(ReadFile(LogPath()), "one\r\ntwo\r\n");  // clearing leaves the file alone
}

TEST_F(MainFormTest, StopDuringADeliveryStillAddsThatRow) {
  // Windows counts the drops of every program on the computer. A report of them can be the
  // delivery the collector waits in, with the datagram still in the socket; the stop rightly
  // leaves it there, and the test tries again. Elsewhere only our own drops count.
  for (int Attempt = 0; Attempt < 3; ++Attempt) {
    auto Window = MakeWindow();
    const uint16_t Port = Start(*Window);
    Sender.Send(Port, "in flight");
    // The collector takes the datagram and waits for the window, which is busy here.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Rows(*Window), 0);
    QElapsedTimer Clock;
    Clock.start();
    Window->tbnStopClick();
    const auto Ms = Clock.elapsed();
    std::printf("stop with a delivery waiting took %lld ms\n", static_cast<long long>(Ms));
    EXPECT_FALSE(Window->IsStarted());
    if (Rows(*Window) == 0 && Window->LostCount() > 0) continue;
    ASSERT_EQ(Rows(*Window), 1);
    EXPECT_EQ(Cell(*Window, 0, 4), "in flight");
    return;
  }
  FAIL() << "each attempt met a report of other programs' drops first";
}

TEST_F(MainFormTest, RowsKeepArrivingWhileAModalBoxIsOpen) {
  auto Window = MakeWindow();
  const uint16_t Port = Start(*Window);
  bool Arrived = false;
  // Queued before exec, which blocks until the box closes. The callback runs in the box's own loop
  // and closes it only after waiting for the row, so the delivery is proved to happen while the
  // box is open.
  QTimer::singleShot(0, [&] {
    Sender.Send(Port, "while modal");
    Arrived = WaitFor([&] { return Rows(*Window) == 1; });
    QApplication::activeModalWidget()->close();
  });
  QMessageBox Box(QMessageBox::Information, "modal", "open", QMessageBox::Ok, Window.get());
  Box.exec();
  EXPECT_TRUE(Arrived);
}

TEST_F(MainFormTest, CollectorErrorsShowUntilTheNextDelivery) {
  auto Window = MakeWindow();
  Start(*Window);
  // Called directly in place of a collector failure. An error does not stop the collector: it is
  // appended to the started status and shown on the lamp.
  Window->WMSyslogError("Unable to select socket");
  EXPECT_TRUE(Window->StatusText().endsWith(" Error: Unable to select socket"));
  EXPECT_EQ(Lamp(*Window)->toolTip(), "Unable to select socket");
  // The next message handled without trouble clears the error from both places.
  Window->WMSyslogMessage("fine", 0);
  EXPECT_EQ(Window->StatusText(), "Syslog collector is started. Port: 0. No log.");
  EXPECT_EQ(Lamp(*Window)->toolTip(), "");
}

// The window's thread is held (the test does not turn the event loop) while more datagrams
// come than the collector's socket holds; each one is then either in the log or counted.
TEST_F(MainFormTest, DatagramsTheSystemDroppedShowAsLostFromZeroAtEachStart) {
  auto Window = MakeWindow();
  Window->LogFile = LogPath();
  auto* Field = Window->findChild<TLostCount*>("LostCount");
  ASSERT_NE(Field, nullptr);
  // Each logged datagram ends in one line feed and none sent here contains another, so the number
  // of line feeds is the number of datagrams logged.
  const auto LogLines = [&] {
    const std::string Log = ReadFile(LogPath());
    return static_cast<uint32_t>(std::count(Log.begin(), Log.end(), '\n'));
  };
  const QString Started = "Syslog collector is started. Port: 0. Log: " +
                          QString::fromStdString(LogPath());

  // The second run starts with the first run's losses still on display, which shows that Start
  // hides them and counts from zero again.
  for (int Run = 0; Run < 2; ++Run) {
    // Log lines of the previous run would otherwise be added to this run's total.
    std::remove(LogPath().c_str());
    const uint16_t Port = Start(*Window);
    EXPECT_TRUE(Field->isHidden());
    EXPECT_EQ(Lamp(*Window)->toolTip(), "");
    // No loss so far: nothing to show.
    Sender.Send(Port, "<13>first");
    ASSERT_TRUE(WaitFor([&] { return LogLines() == 1; }));
    // Waits longer than the collector's own wait timeout, so that it has gone round at least once
    // and had the chance to report a loss.
    QTest::qWait(TSyslogServer::WaitTimeoutMs + 200);
    EXPECT_TRUE(Field->isHidden());

    // A smaller buffer makes the flood overflow it regardless of the system's default size.
    ASSERT_TRUE(ShrinkReceiveBuffer(Port));
    // The collector takes this one and then waits for the window, whose thread is busy sending.
    // What follows can only pile up in the socket.
    Sender.Send(Port, "<13>held");
    constexpr uint32_t Flood = 400;
    for (uint32_t I = 0; I < Flood; ++I) Sender.Send(Port, "<13>flood");
    // The flood plus "first" and "held": 402 datagrams in this run.
    const uint32_t Sent = Flood + 2;
#ifdef _WIN32
    // Windows counts the drops of every program on the computer: at least ours show.
    ASSERT_TRUE(WaitFor([&] { return LogLines() + Field->Count() >= Sent; }))
        << LogLines() << " logged, " << Field->Count() << " shown as lost";
#else
    // Nothing may go missing or be counted twice: with 150 lines logged, for example, the field
    // has to show 252. WaitFor turns the event loop, which lets the held deliveries proceed.
    ASSERT_TRUE(WaitFor([&] { return LogLines() + Field->Count() == Sent; }))
        << LogLines() << " logged, " << Field->Count() << " shown as lost";
#endif
    EXPECT_GT(Field->Count(), 0u);
    EXPECT_TRUE(Field->isVisible());
    EXPECT_EQ(Field->text(), QString("Lost: %1").arg(Field->Count()));
#ifdef _WIN32
    EXPECT_EQ(Field->toolTip(),
              "UDP datagrams Windows discarded since Start, most often because they arrived "
              "faster than they could be handled. Windows counts them for every program on this "
              "computer, not per program");
#else
    EXPECT_EQ(Field->toolTip(), "Datagrams the system dropped since Start because they arrived "
                                "faster than they could be handled");
#endif
    // The lamp repeats the figure and its explanation, while the status text below stays as it
    // was: losses are not treated as an error.
    EXPECT_EQ(Lamp(*Window)->toolTip(), Field->text() + "\n" + Field->toolTip());
    EXPECT_EQ(Window->StatusText(), Started);

    // Stop keeps the figure in view; the next Start clears it.
    Window->tbnStopClick();
    EXPECT_TRUE(Field->isVisible());
  }
}

// The lowest byte is the first part of the address: in 0x0A01A8C0 it is C0 = 192, then A8 = 168,
// 01 = 1 and 0A = 10. An address in network byte order looks like this when read as a number on a
// little-endian machine. The values 0 and 0xFFFFFFFF cover both ends of the range, where a signed
// byte would show as negative.
TEST(IPToStr, TakesTheBytesFromTheLowestUp) {
  EXPECT_EQ(IPToStr(0x0A01A8C0), "192.168.1.10");
  EXPECT_EQ(IPToStr(0), "0.0.0.0");
  EXPECT_EQ(IPToStr(0xFFFFFFFF), "255.255.255.255");
  EXPECT_EQ(IPToStr(0x0100007F), "127.0.0.1");
}

}  // namespace
