#include "StatusLamp.h"

#include <QAccessibleWidget>
#include <QPainter>

#include "Contrast.h"

namespace {

// A screen reader reads the lamp as the words its name holds.
QAccessibleInterface* LampAccessible(const QString& Class, QObject* Object) {
  if (Class == QLatin1String("TStatusLamp") && Object && Object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(Object), QAccessible::StaticText);
  return nullptr;
}

QString StateWords(bool Started) {
  return Started ? QStringLiteral("Collector started") : QStringLiteral("Collector stopped");
}

}  // namespace

TStatusLamp::TStatusLamp(QWidget* Parent) : QWidget(Parent) {
  static const bool Installed = (QAccessible::installFactory(LampAccessible), true);
  (void)Installed;
  setObjectName(QStringLiteral("StatusLamp"));
  setFixedWidth(15);
  setMinimumHeight(15);
  setAccessibleName(StateWords(FStarted));
}

void TStatusLamp::SetStarted(bool Started) {
  if (FStarted == Started) return;
  FStarted = Started;
  setAccessibleName(StateWords(FStarted));
  update();
}

bool TStatusLamp::Outlined() const {
  return ContrastRatio(Color(), palette().color(backgroundRole())) < 3.0;
}

void TStatusLamp::paintEvent(QPaintEvent*) {
  // StatusBarDrawPanel: a filled circle inside the panel shrunk by one pixel at the left, top
  // and bottom.
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setBrush(Color());
  const int Side = qMin(width() - 1, height() - 2);
  QRectF Circle(1, (height() - Side) / 2.0, Side, Side);
  if (Outlined()) {
    Painter.setPen(QPen(palette().color(foregroundRole()), 1.0));
    Circle.adjust(0.5, 0.5, -0.5, -0.5);  // the pen's middle on the edge of the pixels
  } else {
    Painter.setPen(Qt::NoPen);
  }
  Painter.drawEllipse(Circle);
}
