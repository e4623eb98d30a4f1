// quillmere-frame-bench [FRAMES [ROWS]]: what one frame of the list costs the window's thread, without the
// network, the collector or the log file: the real main window, shown (QT_QPA_PLATFORM
// picks offscreen or xcb), a full list, and then frame after frame with N new rows each.
// The figure is the thread's own CPU time per frame (taking the rows, laying the list out,
// scrolling, painting), so wake-ups and the machine's other work barely move it.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>
#include <string>
#include <vector>

#include "MainForm.h"
#include "MessageListModel.h"

namespace {

double ThreadCpuSeconds() {
  timespec T;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) / 1e9;
}

// Hands Count rows to the window as deliveries would and waits until a frame has shown
// them and painted.
void Frame(TfrmMain& Window, int Count, unsigned& Seq) {
  for (int I = 0; I < Count; ++I) {
    const std::string Text = "<13>Dec 15 12:00:00 loadgen q 1 " + std::to_string(++Seq) +
                             " xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    Window.WMSyslogMessage(Text, 0x0100007F);
  }
  // Asleep in the event loop until the frame has taken the rows.
  QEventLoop Loop;
  const auto Taken = QObject::connect(Window.Messages(), &QAbstractItemModel::rowsInserted, &Loop,
                                      &QEventLoop::quit, Qt::QueuedConnection);
  Loop.exec();
  QObject::disconnect(Taken);
  QApplication::processEvents();  // the paint the frame asked for
}

}  // namespace

int main(int Argc, char** Argv) {
  QApplication App(Argc, Argv);
  QTemporaryDir Folder;  // an empty home: the user's settings are neither read nor touched
  if (!Folder.isValid()) return 1;
  qputenv("HOME", Folder.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (Folder.path() + "/.config").toLocal8Bit());
  const int Frames = Argc > 1 ? std::stoi(Argv[1]) : 40;
  // One case alone (new rows per frame), e.g. for a profiler; all four by default.
  std::vector<int> Cases{1, 5, 25, 100};
  if (Argc > 2) Cases = {std::stoi(Argv[2])};

  TfrmMain Window;
  Window.LogFile.clear();
  Window.show();
  QElapsedTimer Wait;
  Wait.start();
  while (!(Window.windowHandle() && Window.windowHandle()->isExposed()) && Wait.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);

  unsigned Seq = 0;
  Frame(Window, TMessageListModel::MaxRows, Seq);
  std::printf("== frames of the shown list (%s), %d per case, list full\n",
              QGuiApplication::platformName().toUtf8().constData(), Frames);
  for (const int Rows : Cases) {
    for (int I = 0; I < 5; ++I) Frame(Window, Rows, Seq);  // warm the caches
    const double Start = ThreadCpuSeconds();
    for (int I = 0; I < Frames; ++I) Frame(Window, Rows, Seq);
    const double PerFrameMs = (ThreadCpuSeconds() - Start) * 1000.0 / Frames;
    std::printf("  %3d new rows per frame: %.2f ms of the window's thread per frame\n", Rows,
                PerFrameMs);
    std::printf("RESULT frame_ms_%d=%.3f\n", Rows, PerFrameMs);
  }
  return 0;
}
