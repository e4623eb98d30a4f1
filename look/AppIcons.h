// The program's pictures, by name ("start", "stop", "clear", "settings", "quillmere").
#pragma once

#include <QIcon>
#include <QString>

// Drawn from SVG where Qt has its SVG module; the Windows build, whose Qt has none, carries
// PNGs rendered from the same SVGs at build time, with @2x versions for high-DPI screens
// that QIcon picks up by itself. The resource files name each picture without its format,
// which QIcon reads from the picture's content. In a dark palette a picture drawn too dark
// for it has a light variant, "<name>-dark", taken in its place: Palette is the one the picture
// is shown in (the application's when none is given), so a switch of mode picks again.
class QPalette;
// Registers the pictures with Qt's resource system; the main window calls it before it shows any.
void RegisterAppIcons();
QIcon AppIcon(const QString& Name);
QIcon AppIcon(const QString& Name, const QPalette& Palette);
