// How far a dialog's centre may lie from its owner's. Qt places a dialog before it shows,
// with the frame it will have guessed from its owner's; on Windows (under Wine here) the
// guess leaves it off by up to a title bar's height.
#pragma once

#include <QWidget>

inline int CentringSlack([[maybe_unused]] const QWidget& Owner) {
#ifdef _WIN32
  const int TitleBar = Owner.geometry().y() - Owner.frameGeometry().y();
  return 4 + 2 * TitleBar;
#else
  return 4;
#endif
}
