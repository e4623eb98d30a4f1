/*
 * Fits the program to a dark desktop on both sides of QApplication's construction: the argument
 * list must be ready before it, while the style check reads the palette and style that exist after
 * it.
 */
#include "Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cstring>

std::vector<char*> ArgumentsFollowingAppearance(int Argc, char** Argv) {
  std::vector<char*> Arguments(Argv, Argv + Argc);
#ifdef _WIN32
  bool PlatformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
  for (int I = 1; I < Argc; ++I)
    if (std::strcmp(Argv[I], "-platform") == 0 || std::strcmp(Argv[I], "--platform") == 0)
      PlatformChosen = true;
  if (!PlatformChosen) {
    // The list holds bare pointers, so these arrays have to outlive the call.
    static char Option[] = "-platform";
    static char Value[] = "windows:darkmode=2";
    Arguments.push_back(Option);
    Arguments.push_back(Value);
  }
#endif
  // Not an argument: with Argc 1 and the option added, the list has four entries.
  Arguments.push_back(nullptr);
  return Arguments;
}

bool IsDarkPalette(const QPalette& Palette) {
  return Palette.color(QPalette::Window).lightnessF() <
         Palette.color(QPalette::WindowText).lightnessF();
}

void FollowSystemAppearance() {
#ifdef _WIN32
  if (IsDarkPalette(QApplication::palette()) &&
      QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
#endif
}
