// The status bar's loss field: the collector socket's drop count since Start, with a tool tip
// that says whose drops they are (the socket's own, or where the system counts none per
// socket, every program's on the computer). Shown only while there are any, so a loss never
// goes unnoticed and no loss costs no room.
#pragma once

#include <QLabel>
#include <QString>
#include <cstdint>

class TLostCount final : public QLabel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TLostCount)

 public:
  explicit TLostCount(QWidget* Parent = nullptr);

  // Whether the count is the whole computer's (Windows) rather than the socket's own.
  void SetCountsWholeComputer(bool WholeComputer);
  // Shows "Lost: N", or hides the field for 0.
  void SetCount(uint32_t Count);
  uint32_t Count() const { return FCount; }

 private:
  uint32_t FCount = 0;
};
