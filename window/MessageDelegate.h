// Paints the message list's cells: each cell is one line of plain text, so the text is
// elided and drawn directly instead of going through the style's general text layout,
// which shapes every cell's text several times per paint.
#pragma once

#include <QFont>
#include <QStyledItemDelegate>

class TMessageDelegate final : public QStyledItemDelegate {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TMessageDelegate)

public:
  explicit TMessageDelegate(QObject* Parent = nullptr);

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
  // The height of one line of text, for the style and font it was measured with.
  mutable const QStyle* FLineStyle = nullptr;
  mutable QFont FLineFont;
  mutable int FLineHeight = 0;
};
