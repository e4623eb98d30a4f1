// The status bar's loss field: the collector socket's drop count since Start (whose drops
// it counts on each system is the socket's to say; the words are the field's). Shown only while there are any, so a loss
// never goes unnoticed and no loss costs no room.
#pragma once

#include <QLabel>
#include <QString>
#include <cstdint>

class TLostCount final : public QLabel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TLostCount)

public:
  // What the count means, for the field's tool tip and the lamp's.
  static QString Explanation();

  explicit TLostCount(QWidget* Parent = nullptr);

  // Shows "Lost: N", or hides the field for 0.
  void SetCount(uint32_t Count);
  uint32_t Count() const { return FCount; }

private:
  uint32_t FCount = 0;
};
