// The program: the application object titled "Quillmere", the main window and the
// message loop. Closing the main window ends the program.
#include <QApplication>

#ifndef _WIN32
#include <csignal>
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
