// The message list's column widths for the font in use.
#pragma once

#include <QFontMetricsF>
#include <QSize>
#include <array>

#include "MessageListModel.h"

using TColumnWidths = std::array<int, TMessageListModel::ColumnCount>;

// The widths as drawn: pixels for an 8 point dialog font at 96 dpi, and the window's size
// drawn with them.
inline constexpr TColumnWidths GivenColumnWidths = {120, 100, 80, 70, 200};
inline constexpr QSize GivenWindowSize{600, 457};

// How much wider the font's average letter is than the one the sizes were drawn for; never
// below 1.
double ColumnScale(const QFontMetricsF& Metrics);

// Each given width scaled by how much wider the font's average letter is than the one they
// were drawn for (never narrower than given), and wide enough that the Date column holds
// a full time stamp in any month and the Sender IP column any IPv4 address. TextMargin is
// the gap the list keeps on each side of a cell's text.
TColumnWidths ListColumnWidths(const QFontMetricsF& Metrics, int TextMargin);

// The window's first size: the size drawn, scaled as the columns are, and wide enough for the
// list to show every column beside its vertical scroll bar (ListChrome: the list's frames and
// that bar); no larger than Available, the screen's free area.
QSize FirstWindowSize(const TColumnWidths& Widths, double Scale, int ListChrome,
                      const QSize& Available);
