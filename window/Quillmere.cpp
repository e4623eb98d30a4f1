// The program: the application object titled "Quillmere", the main window and the
// message loop. Closing the main window ends the program.
#include <QApplication>

#include "AppIcons.h"
#include "MainForm.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillmere"));
  QApplication::setWindowIcon(AppIcon(QStringLiteral("quillmere")));
  // Ties the window to its desktop entry (icon and menu entry where no window icon is used).
  QGuiApplication::setDesktopFileName(QStringLiteral("com.morvant.Quillmere"));
  TfrmMain frmMain;
  frmMain.show();
  return QApplication::exec();
}
