#include "LostCount.h"

QString TLostCount::Explanation() {
  return QStringLiteral(
      "Datagrams the system dropped since Start because they arrived faster than they could be "
      "handled");
}

TLostCount::TLostCount(QWidget* Parent) : QLabel(Parent) {
  setObjectName(QStringLiteral("LostCount"));
  setTextFormat(Qt::PlainText);
  setToolTip(Explanation());
  hide();
}

void TLostCount::SetCount(uint32_t Count) {
  if (Count == FCount) return;
  FCount = Count;
  // Not grouped: the figure reads the same in every locale and can be compared with logs.
  setText(QStringLiteral("Lost: ") + QString::number(Count));
  setVisible(Count != 0);
}
