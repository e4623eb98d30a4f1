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

inline QHash<QRgb, int> ColourCounts(const QImage& Image, QRect Area) {
  if (Area.isNull()) Area = Image.rect();
  Area &= Image.rect();
  QHash<QRgb, int> Counts;
  for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
    for (int X = Area.left(); X <= Area.right(); ++X) ++Counts[Image.pixel(X, Y) | 0xff000000u];
  return Counts;
}

inline QRgb MostCommon(const QHash<QRgb, int>& Counts) {
  QRgb Most = 0;
  int MostCount = -1;
  for (auto It = Counts.cbegin(); It != Counts.cend(); ++It)
    if (It.value() > MostCount) {
      Most = It.key();
      MostCount = It.value();
    }
  return Most;
}

// A picture's outer edge rather than its most striking pixel: the colour that stands out most
// among the pixels within two of the background, so that a light detail inside cannot hide a
// body that fades into the bar.
inline TInk PictureOf(const QImage& Image) {
  const QRgb Background = MostCommon(ColourCounts(Image, Image.rect()));
  const auto IsBackground = [&](int X, int Y) {
    return (Image.pixel(X, Y) | 0xff000000u) == Background;
  };
  TInk Result{QColor::fromRgb(Background), QColor::fromRgb(Background)};
  double Best = 1.0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X) {
      if (IsBackground(X, Y)) continue;
      bool Edge = false;
      for (int Dy = -2; Dy <= 2 && !Edge; ++Dy)
        for (int Dx = -2; Dx <= 2 && !Edge; ++Dx)
          Edge = Image.rect().contains(X + Dx, Y + Dy) && IsBackground(X + Dx, Y + Dy);
      const QColor Colour = QColor::fromRgb(Image.pixel(X, Y));
      if (Edge && ContrastRatio(Colour, Result.Background) > Best) {
        Best = ContrastRatio(Colour, Result.Background);
        Result.Ink = Colour;
      }
    }
  return Result;
}

inline TInk InkOf(const QImage& Image, QRect Area = {}) {
  const QHash<QRgb, int> Counts = ColourCounts(Image, Area);
  const QRgb Most = MostCommon(Counts);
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
