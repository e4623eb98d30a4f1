// Contrast between two colours as WCAG 2.1 counts it: (L1 + 0.05) / (L2 + 0.05) of their
// relative luminances, from 1 (the same) to 21 (black on white). Ordinary text needs 4.5,
// a picture or the edge of a control 3.
#pragma once

#include <QColor>

double RelativeLuminance(const QColor& Color);
double ContrastRatio(const QColor& A, const QColor& B);

// Color itself when it stands at least Ratio against Background; otherwise the nearest
// colour of the same hue, lighter on a dark background or darker on a light one, that does.
QColor ReadableOn(const QColor& Color, const QColor& Background, double Ratio);
