// What a painted area shows, read from its pixels: its background (the colour most of its
// pixels have) and its ink (the pixel colour that stands out most from that background), so
// that tests measure contrast on what was really drawn.
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include "Contrast.h"

struct TInk {
  QColor Background;
  QColor Ink;
  double Contrast() const { return ContrastRatio(Ink, Background); }
};

inline TInk InkOf(const QImage& Image, QRect Area = {}) {
  if (Area.isNull()) Area = Image.rect();
  Area &= Image.rect();
  QHash<QRgb, int> Counts;
  for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
    for (int X = Area.left(); X <= Area.right(); ++X) ++Counts[Image.pixel(X, Y) | 0xff000000u];
  QRgb Most = 0;
  int MostCount = -1;
  for (auto It = Counts.cbegin(); It != Counts.cend(); ++It)
    if (It.value() > MostCount) {
      Most = It.key();
      MostCount = It.value();
    }
  TInk Result{QColor::fromRgb(Most), QColor::fromRgb(Most)};
  double Best = 1.0;
  for (auto It = Counts.cbegin(); It != Counts.cend(); ++It) {
    const double Ratio = ContrastRatio(QColor::fromRgb(It.key()), Result.Background);
    if (Ratio > Best) {
      Best = Ratio;
      Result.Ink = QColor::fromRgb(It.key());
    }
  }
  return Result;
}
