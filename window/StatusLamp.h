// The status bar's lamp: a filled circle, green while the collector runs, red while not.
// Its tool tip carries the collector's latest error, if any.
#pragma once

#include <QWidget>

class TStatusLamp final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TStatusLamp)

 public:
  static inline const QColor StartedColor{0, 128, 0};
  static inline const QColor StoppedColor{255, 0, 0};

  explicit TStatusLamp(QWidget* Parent = nullptr);

  void SetStarted(bool Started);
  bool IsStarted() const { return FStarted; }
  QColor Color() const { return FStarted ? StartedColor : StoppedColor; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  bool FStarted = false;
};
