#include "StatusText.h"

#include <QPainter>
#include <QStyle>

TStatusText::TStatusText(QWidget* Parent) : QFrame(Parent) {
  setObjectName(QStringLiteral("StatusText"));
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TStatusText::SetText(const QString& NewText) {
  if (NewText == FText) return;
  FText = NewText;
  UpdateToolTip();
  updateGeometry();
  update();
}

QSize TStatusText::sizeHint() const {
  return {fontMetrics().horizontalAdvance(FText), fontMetrics().height()};
}

QSize TStatusText::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("Syslog")), fontMetrics().height()};
}

void TStatusText::paintEvent(QPaintEvent* Event) {
  QFrame::paintEvent(Event);
  QPainter Painter(this);
  const QRect Room = contentsRect();
  // Plain text only, on one line: the text may hold a path or an error from outside.
  const QString Shown = fontMetrics().elidedText(FText, Qt::ElideRight, Room.width());
  style()->drawItemText(&Painter, Room, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                        Shown, foregroundRole());
}

void TStatusText::resizeEvent(QResizeEvent* Event) {
  QFrame::resizeEvent(Event);
  UpdateToolTip();
}

// The whole text as the tool tip only while it is cut.
void TStatusText::UpdateToolTip() {
  const bool Cut = fontMetrics().horizontalAdvance(FText) > contentsRect().width();
  setToolTip(Cut ? FText : QString());
}
