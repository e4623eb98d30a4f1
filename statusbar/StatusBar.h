// The main window's status bar: the lamp, the status line and the loss field. The window
// tells it whether the collector runs, the status text, the collector's latest error and
// the lost count; the bar decides how each shows (the error after the status text and as
// the lamp's tool tip, the loss in its field and, while there is no error, on the lamp).
#pragma once

#include <QStatusBar>
#include <QString>
#include <cstdint>

class TLostCount;
class TStatusLamp;
class TStatusText;

class TStatusBar final : public QStatusBar {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TStatusBar)

 public:
  explicit TStatusBar(QWidget* Parent = nullptr);

  void SetStarted(bool Started);
  void SetStatusText(const QString& Text);
  // The collector's latest error, decoded for display; empty for none.
  void SetError(const QString& Error);
  // Datagrams the system dropped since Start.
  void SetLostCount(uint32_t Count);
  // Whose drops that count is, which the socket knows: the whole computer's or the socket's.
  void SetLostCountsWholeComputer(bool WholeComputer);
  uint32_t LostCount() const;

  // The status line as shown: the status text and the error, if any.
  QString ShownText() const;

 private:
  void UpdateLine();
  void UpdateLampToolTip();

  TStatusLamp* FLamp;
  TStatusText* FLine;
  TLostCount* FLost;
  QString FStatusText;
  QString FError;
};
