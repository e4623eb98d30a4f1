// The live list moves the rows it already shows instead of painting them again: whatever
// a run of frames did, the pixels on screen must be those a full repaint gives, and a
// frame that brings one row paints little more than that row.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QString>
#include <cstring>
#include <memory>
#include <string_view>

#include "MainForm.h"
#include "MessageListModel.h"
#include "MessageView.h"
#include "WindowTestSupport.h"

namespace {

// Collects the regions the list's viewport paints.
class TPaintRecorder final : public QObject {
 public:
  QRegion Painted;
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(Event)->region();
    return QObject::eventFilter(Watched, Event);
  }
};

class MessageViewTest : public ::testing::Test {
 protected:
  TTempHome Home;
  std::unique_ptr<TfrmMain> Window;
  TMessageView* List = nullptr;
  int Sent = 0;

  void SetUp() override {
    Window = std::make_unique<TfrmMain>();
    Window->resize(640, 400);
    Window->show();
    QApplication::setActiveWindow(Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    List = Window->Form().lvwMessages;
    // The pointer rests on the list: styles that highlight the row under it (Windows')
    // then show whether that highlight follows the rows.
    QCursor::setPos(List->viewport()->mapToGlobal(QPoint(60, List->viewport()->height() / 2)));
  }

  // Hands Count rows over as deliveries do and waits until a frame has shown and painted
  // them. Every row reads differently, so rows shown in the wrong place show.
  void Frame(int Count) {
    for (int I = 0; I < Count; ++I) {
      ++Sent;
      const QByteArray Text = QStringLiteral("<%1>Dec 15 12:00:00 host%2 row %3%4")
                                  .arg(Sent % 192)
                                  .arg(Sent % 7)
                                  .arg(Sent)
                                  .arg(QString(Sent % 40, u'='))
                                  .toLatin1();
      Window->WMSyslogMessage(std::string_view(Text.constData(), static_cast<size_t>(Text.size())),
                              0x0100007F + (static_cast<uint32_t>(Sent % 5) << 24));
    }
    ASSERT_TRUE(WaitFor([&] { return Window->Messages()->StagedCount() == 0; }));
    for (int I = 0; I < 3; ++I) QApplication::processEvents();
  }

  // What the screen shows of the list's viewport, and what painting it afresh gives.
  QImage OnScreen() const {
    QWidget* Port = List->viewport();
    const QPoint At = Port->mapTo(Window.get(), QPoint(0, 0));
    return Window->screen()
        ->grabWindow(Window->winId(), At.x(), At.y(), Port->width(), Port->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  QImage Repainted() const {
    return List->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  void ExpectScreenAsRepainted(const char* Step) {
    SCOPED_TRACE(Step);
    const QImage Screen = OnScreen();
    const QImage Fresh = Repainted();
    ASSERT_FALSE(Screen.isNull());
    ASSERT_EQ(Screen.size(), Fresh.size());
    int Differ = 0, First = -1;
    for (int Y = 0; Y < Screen.height(); ++Y)
      if (std::memcmp(Screen.constScanLine(Y), Fresh.constScanLine(Y),
                      static_cast<size_t>(Screen.bytesPerLine())) != 0) {
        ++Differ;
        if (First < 0) First = Y;
      }
    EXPECT_EQ(Differ, 0) << "stale pixels in " << Differ << " of " << Screen.height()
                         << " pixel rows of the viewport, the first at y = " << First
                         << " (rows are " << RowHeight() << " high)";
  }
  int RowHeight() const { return List->visualRect(Window->Messages()->index(0, 0)).height(); }
};

TEST_F(MessageViewTest, EveryFrameShowsWhatAFullRepaintShows) {
  Frame(1);
  ExpectScreenAsRepainted("the first row");
  Frame(3);
  ExpectScreenAsRepainted("rows below the first, the list still short");
  Frame(40);
  ExpectScreenAsRepainted("the list outgrows the viewport");
  for (int I = 0; I < 3; ++I) Frame(2);
  ExpectScreenAsRepainted("a few rows per frame, the list scrolled down");

  // A selected row and the current one move up with the others.
  const QModelIndex Picked = Window->Messages()->index(Window->Messages()->rowCount() - 2, 0);
  List->selectionModel()->setCurrentIndex(
      Picked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QApplication::processEvents();
  Frame(1);
  Frame(3);
  ExpectScreenAsRepainted("a selected, current row moved up");

  Frame(TMessageListModel::MaxRows);
  Frame(1);
  ExpectScreenAsRepainted("the list full: the oldest row goes as the newest comes");
  Frame(7);
  ExpectScreenAsRepainted("seven at once in the full list");

  List->verticalScrollBar()->setValue(List->verticalScrollBar()->value() - 3);
  QApplication::processEvents();
  Frame(2);
  ExpectScreenAsRepainted("the user had scrolled up a little");
  List->scrollToTop();
  QApplication::processEvents();
  Frame(2);
  ExpectScreenAsRepainted("the user had scrolled to the top");

  QScrollBar* Across = List->horizontalScrollBar();
  Window->resize(300, 400);
  QApplication::processEvents();
  Across->setValue(Across->maximum() / 2);
  QApplication::processEvents();
  Frame(2);
  ExpectScreenAsRepainted("scrolled across");
  Window->resize(640, 500);
  QApplication::processEvents();
  Frame(2);
  ExpectScreenAsRepainted("after the window grew");
}

TEST_F(MessageViewTest, ANewRowInAFullListPaintsOnlyThatRow) {
  Frame(TMessageListModel::MaxRows);
  Frame(1);
  TPaintRecorder Recorder;
  List->viewport()->installEventFilter(&Recorder);
  Frame(1);
  List->viewport()->removeEventFilter(&Recorder);

  const QRect Painted = Recorder.Painted.boundingRect();
  ASSERT_FALSE(Painted.isEmpty()) << "the new row was not painted";
  // The new row, and below it what is left of the viewport under the last whole row.
  EXPECT_LE(Painted.height(), 2 * RowHeight()) << "painted " << Painted.height() << " of "
                                                << List->viewport()->height() << " pixels";
  EXPECT_EQ(Painted.bottom(), List->viewport()->height() - 1);
  ExpectScreenAsRepainted("one new row");
}

}  // namespace
