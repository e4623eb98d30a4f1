// The status bar's lamp: a filled circle, green while the collector runs, red while not, and
// for screen readers the same in words. Its tool tip carries the collector's latest error,
// if any.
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
  // An outline in the text colour, only where the lamp would not stand out from the bar
  // (3 : 1, as a picture needs): never on a light bar, where the lamp was designed.
  bool Outlined() const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  bool FStarted = false;
};
