/*
 * Finds the colour a style really gives an item's text by letting it draw a one-letter cell on a
 * device that paints nothing. QPainter passes pen changes and text on to the recording engine, and
 * the pen in force at the first text is the answer. TItemTextColors keeps answers by palette and
 * state, so cells that look alike share one trial drawing.
 */
#include "ItemTextColor.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <climits>

namespace {

// A paint device that draws nothing and notes the pen of the first text drawn on it.
class TTextPenRecorder final : public QPaintEngine {
 public:
  TTextPenRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& State) override {
    // The pen is read only when flagged as changed; otherwise the one noted earlier still holds.
    if (State.state() & QPaintEngine::DirtyPen) FPen = State.pen();
  }
  void drawTextItem(const QPointF&, const QTextItem&) override {
    // An invalid colour means no text has come yet, so later text cannot replace the first.
    if (!FText.isValid()) FText = FPen.color();
  }
  // Panels, frames and pictures are of no interest.
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}

  QColor Text() const { return FText; }

 private:
  QPen FPen;
  QColor FText;
};

class TTextPenDevice final : public QPaintDevice {
 public:
  explicit TTextPenDevice(QSize Size) : FSize(Size) {}
  QPaintEngine* paintEngine() const override { return &FEngine; }
  QColor Text() const { return FEngine.Text(); }

 protected:
  int metric(PaintDeviceMetric Metric) const override {
    switch (Metric) {
      case PdmWidth: return FSize.width();
      case PdmHeight: return FSize.height();
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      default: return QPaintDevice::metric(Metric);
    }
  }

 private:
  QSize FSize;
  // Mutable because paintEngine() is const but must hand out a writable engine.
  mutable TTextPenRecorder FEngine;
};

// States outside this mask, such as mouse-over, do not get an entry of their own.
constexpr QStyle::State AskedStates =
    QStyle::State_Selected | QStyle::State_Enabled | QStyle::State_Active | QStyle::State_HasFocus;

}  // namespace

QColor StyleItemTextColor(const QStyleOptionViewItem& Option) {
  const QStyle* Style = Option.widget ? Option.widget->style() : QApplication::style();
  QStyleOptionViewItem Cell = Option;
  // Room for the letter even when the option has no size yet: a height of 0 gives 64 by 16.
  Cell.rect = QRect(QPoint(0, 0), QSize(64, std::max(16, Option.rect.height())));
  Cell.features = QStyleOptionViewItem::HasDisplay;
  Cell.text = QStringLiteral("X");
  Cell.icon = QIcon();
  TTextPenDevice Device(Cell.rect.size());
  {
    QPainter Painter(&Device);
    Style->drawControl(QStyle::CE_ItemViewItem, &Cell, &Painter, Option.widget);
  }
  // A style that sent no text to the engine leaves the colour invalid; the palette's normal text
  // colour then stands in.
  return Device.Text().isValid() ? Device.Text()
                                 : Option.palette.color(QPalette::Normal, QPalette::Text);
}

QColor TItemTextColors::For(const QStyleOptionViewItem& Option) {
  const QStyle* Style = Option.widget ? Option.widget->style() : QApplication::style();
  // Checked before inserting, so at most 65 entries are held, and colours of palettes no longer in
  // use go eventually.
  if (Style != FStyle || FKept.size() > 64) {
    FKept.clear();
    FStyle = Style;
  }
  const std::pair<qint64, int> Key{Option.palette.cacheKey(), int(Option.state & AskedStates)};
  auto Found = FKept.constFind(Key);
  if (Found == FKept.cend()) Found = FKept.insert(Key, StyleItemTextColor(Option));
  return *Found;
}
