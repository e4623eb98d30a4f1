// Paints the message list's cells: each cell is one line of plain text, so the text is
// elided and drawn directly instead of going through the style's general text layout,
// which shapes every cell's text several times per paint. A cell's text never changes,
// and most columns repeat the same few texts (priority, sender, host, the date of the
// second), so each shown line is kept, laid out, for the next paint.
#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <vector>

#include "ItemTextColor.h"

class TMessageDelegate final : public QStyledItemDelegate {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TMessageDelegate)

public:
  explicit TMessageDelegate(QObject* Parent = nullptr);

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  // A cell cut short shows its whole text, as the cell reads it, as its tool tip; a cell
  // that shows all of its text has none.
  bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) override;

  // The style's own gap between a cell's edge and its text, on each side.
  static int TextMargin(const QWidget* View);

private:
  struct TShownLine {
    int Room;  // the width it was elided for
    Qt::TextElideMode Mode;
    QStaticText Line;
  };
  void PaintText(QPainter* Painter, const QStyleOptionViewItem& Option, const QString& Text,
                 int Column) const;
  const QStaticText& ShownLine(const QString& Text, int Column, int Room,
                               const QStyleOptionViewItem& Option) const;

  // Per column, by the cell's whole text; all of it made for this font and direction.
  mutable std::vector<QHash<QString, TShownLine>> FShown;
  mutable QFont FShownFont;
  mutable Qt::LayoutDirection FShownDirection = Qt::LeftToRight;
  // The height of one line of text, for the style and font it was measured with, and per
  // column the widths of texts measured with them: the view asks for the size of the
  // first row at every layout, and most columns repeat a few texts.
  mutable const QStyle* FLineStyle = nullptr;
  mutable QFont FLineFont;
  mutable int FLineHeight = 0;
  mutable std::vector<QHash<QString, int>> FWidths;
  // The text's colour in each state, as the style writes it.
  mutable TItemTextColors FTextColors;
};
