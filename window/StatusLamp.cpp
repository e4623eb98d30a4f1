#include "StatusLamp.h"

#include <QPainter>

TStatusLamp::TStatusLamp(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("StatusLamp"));
  setFixedWidth(15);
  setMinimumHeight(15);
}

void TStatusLamp::SetStarted(bool Started) {
  if (FStarted == Started) return;
  FStarted = Started;
  update();
}

void TStatusLamp::paintEvent(QPaintEvent*) {
  // StatusBarDrawPanel: a filled circle, no outline, inside the panel shrunk by one pixel
  // at the left, top and bottom.
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Color());
  const int Side = qMin(width() - 1, height() - 2);
  Painter.drawEllipse(QRectF(1, (height() - Side) / 2.0, Side, Side));
}
