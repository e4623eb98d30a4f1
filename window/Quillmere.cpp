// The program: the application object titled "Quillmere", the main window and the
// message loop. Closing the main window ends the program.
#include <QApplication>

#ifndef _WIN32
#include <csignal>
#endif
#ifdef __linux__
#include <sched.h>
#endif

#include "AppIcons.h"
#include "Appearance.h"
#include "MainForm.h"

int main(int argc, char** argv) {
#ifndef _WIN32
  // The log may be a named pipe: when its reader goes away, the write must fail and be shown
  // like any other log error, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef __linux__
  // The collector wakes the window's thread for every datagram just before it goes back to
  // its socket wait. Woken as an ordinary thread, the window's thread preempted the collector
  // on the collector's own CPU for about every other datagram, and those extra switches cost
  // more than the datagram's handling: about half the program's CPU at 1,000 a second. A batch
  // thread does not preempt when woken; it keeps its fair share of the CPU, and painting or
  // input waits at most a few milliseconds, only while every CPU is busy. Qt's threads
  // inherit it; the collector's thread makes itself ordinary again. A policy the program was
  // started with is kept (only a collector never runs as a batch thread).
  if (sched_getscheduler(0) == SCHED_OTHER) {
    const sched_param Normal{};
    (void)sched_setscheduler(0, SCHED_BATCH, &Normal);
  }
#endif
  std::vector<char*> Arguments = ArgumentsFollowingAppearance(argc, argv);
  int ArgumentCount = static_cast<int>(Arguments.size()) - 1;
  QApplication App(ArgumentCount, Arguments.data());
  FollowSystemAppearance();
  QApplication::setApplicationName(QStringLiteral("Quillmere"));
  QApplication::setWindowIcon(AppIcon(QStringLiteral("quillmere")));
  // Ties the window to its desktop entry (icon and menu entry where no window icon is used).
  QGuiApplication::setDesktopFileName(QStringLiteral("com.morvant.Quillmere"));
  TfrmMain frmMain;
  frmMain.show();
  return QApplication::exec();
}
