// The status line's text: one line that gives way to the window, never the other way round.
// A text wider than its room is cut at its end with an ellipsis, and the whole text is its
// tool tip; it never asks the window for more than a few characters' width.
#pragma once

#include <QFrame>
#include <QString>

class TStatusText final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TStatusText)

 public:
  explicit TStatusText(QWidget* Parent = nullptr);

  void SetText(const QString& NewText);
  QString Text() const { return FText; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void UpdateToolTip();

  QString FText;
};
