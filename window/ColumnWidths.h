// The message list's column widths for the font in use.
#pragma once

#include <QFontMetricsF>
#include <array>

#include "MessageListModel.h"

using TColumnWidths = std::array<int, TMessageListModel::ColumnCount>;

// The widths as drawn: pixels for an 8 point dialog font at 96 dpi.
inline constexpr TColumnWidths GivenColumnWidths = {120, 100, 80, 70, 200};

// Each given width scaled by how much wider the font's average letter is than the one they
// were drawn for (never narrower than given), and wide enough that the Date column holds
// a full time stamp in any month and the Sender IP column any IPv4 address. TextMargin is
// the gap the list keeps on each side of a cell's text.
TColumnWidths ListColumnWidths(const QFontMetricsF& Metrics, int TextMargin);
