#include "LostCount.h"

#include "UDPLib.h"

// The socket knows what it counts on each system; the field shows what it says.
QString TLostCount::Explanation() { return QString::fromUtf8(TUDPSocket::DropCountMeaning()); }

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
