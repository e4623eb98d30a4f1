#include "Contrast.h"

#include <algorithm>
#include <cmath>

namespace {
double Linear(double Channel) {
  return Channel <= 0.04045 ? Channel / 12.92 : std::pow((Channel + 0.055) / 1.055, 2.4);
}
}  // namespace

double RelativeLuminance(const QColor& Color) {
  const QColor Rgb = Color.toRgb();
  return 0.2126 * Linear(Rgb.redF()) + 0.7152 * Linear(Rgb.greenF()) +
         0.0722 * Linear(Rgb.blueF());
}

double ContrastRatio(const QColor& A, const QColor& B) {
  const double La = RelativeLuminance(A), Lb = RelativeLuminance(B);
  return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

QColor ReadableOn(const QColor& Color, const QColor& Background, double Ratio) {
  if (ContrastRatio(Color, Background) >= Ratio) return Color;
  // Towards white or black, whichever the background leaves more room for, in small steps
  // of the mix, so the hue stays recognisable as long as it can.
  const bool Lighter = RelativeLuminance(Background) < 0.18;
  const QColor Towards = Lighter ? QColor(Qt::white) : QColor(Qt::black);
  const QColor From = Color.toRgb();
  for (int Step = 1; Step <= 20; ++Step) {
    const double T = Step / 20.0;
    const QColor Mixed = QColor::fromRgbF(
        float(From.redF() + (Towards.redF() - From.redF()) * T),
        float(From.greenF() + (Towards.greenF() - From.greenF()) * T),
        float(From.blueF() + (Towards.blueF() - From.blueF()) * T));
    if (ContrastRatio(Mixed, Background) >= Ratio) return Mixed;
  }
  return Towards;
}
