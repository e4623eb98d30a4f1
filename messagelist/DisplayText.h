// Received bytes are shown, never interpreted: they are decoded for display only, and a
// row stays one line whatever the bytes hold.
#pragma once

#include <QFont>
#include <QString>
#include <string_view>

// UTF-8 where the bytes are valid UTF-8, otherwise the system's 8-bit code page: the ANSI
// code page on Windows, Latin-1 elsewhere; never replacement characters for whole runs of
// bytes, so text from older devices reads as it was written.
QString DecodeBytes(std::string_view Bytes);

// As DecodeBytes, with control characters (line breaks included) shown as their visible
// control pictures (U+2400 block), so the text stays on one line.
QString DecodeForDisplay(std::string_view Bytes);

// Text, as decoded for display, as a tool tip shows it as it is, in lines at most Width
// pixels wide in Font: a tip that looks like markup would be read as rich text, so it is
// escaped, and its runs of spaces stay.
QString PlainToolTip(const QString& Text, const QFont& Font, int Width);
