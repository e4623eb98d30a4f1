#include "LostCount.h"

TLostCount::TLostCount(QWidget* Parent) : QLabel(Parent) {
  setObjectName(QStringLiteral("LostCount"));
  setTextFormat(Qt::PlainText);
  SetCountsWholeComputer(false);
  hide();
}

void TLostCount::SetCountsWholeComputer(bool WholeComputer) {
  setToolTip(WholeComputer
                 ? QStringLiteral("UDP datagrams Windows discarded since Start, most often because "
                                  "they arrived faster than they could be handled. Windows counts "
                                  "them for every program on this computer, not per program")
                 : QStringLiteral("Datagrams the system dropped since Start because they arrived "
                                  "faster than they could be handled"));
}

void TLostCount::SetCount(uint32_t Count) {
  if (Count == FCount) return;
  FCount = Count;
  // Not grouped: the figure reads the same in every locale and can be compared with logs.
  setText(QStringLiteral("Lost: ") + QString::number(Count));
  setVisible(Count != 0);
}
