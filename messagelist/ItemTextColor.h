// The colour in which the view's style writes an item's text, asked of the style itself:
// styles differ, and only their painting says how. Fusion writes a selected row in
// HighlightedText on its strong selection; Windows' style in Text on its pale one, so a
// painter that took HighlightedText there wrote white on pale blue.
#pragma once

#include <QColor>
#include <QHash>
#include <QStyleOptionViewItem>
#include <utility>

// The pen of the text that the style draws for a cell in Option's state, palette and widget.
// Asking costs a whole cell's painting: TItemTextColors keeps the answers.
QColor StyleItemTextColor(const QStyleOptionViewItem& Option);

class TItemTextColors final {
 public:
  // As StyleItemTextColor, kept per style, palette and the states a style may write in
  // other colours (selected, enabled, active window, focused row).
  QColor For(const QStyleOptionViewItem& Option);

 private:
  const QStyle* FStyle = nullptr;
  QHash<std::pair<qint64, int>, QColor> FKept;
};
