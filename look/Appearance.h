// The program's look follows the system's choice of light or dark. Qt 6.4 for Windows darkens
// only title bars by itself; with its platform option darkmode=2 it also gives a dark palette,
// which Windows' own style does not use (it paints its controls light whatever the palette),
// so a dark palette gets the Fusion style there. On Linux the desktop's palette and style
// arrive by themselves. Nothing changes in light mode.
#pragma once

#include <vector>

// Argv for QApplication: on Windows with the platform option that follows a dark system,
// unless a platform was chosen (QT_QPA_PLATFORM or -platform). The strings are Argv's own or
// static; the list ends with a null pointer, as argv does.
std::vector<char*> ArgumentsFollowingAppearance(int Argc, char** Argv);

// After QApplication: on Windows the Fusion style for a dark palette. A switch of mode while
// the program runs changes the palette, and what is drawn follows it (the link label and the
// tool bar's pictures each look at the palette they have); the style follows at the next
// start. The application's palette is left as the system gives it: a colour set on it would
// stay when the system's colours change.
void FollowSystemAppearance();

// Whether a palette is dark: light text on a dark window.
class QPalette;
bool IsDarkPalette(const QPalette& Palette);
