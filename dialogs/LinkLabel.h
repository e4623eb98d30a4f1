// A web address shown as a link: plain text in the palette's link colour, underlined, with
// the hand cursor. A left click, Enter or Space while it has the focus (Tab reaches it), and
// a screen reader's press action all activate it; a held key activates it once. The link
// colour is taken from the palette the label has when it is painted, made readable on its
// background where it is not (Qt's dark palette for Windows keeps its links pure blue,
// 1.9 : 1), so it follows every switch between light and dark.
#pragma once

#include <QLabel>

class TLinkLabel final : public QLabel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TLinkLabel)

 public:
  explicit TLinkLabel(QWidget* Parent = nullptr);

 signals:
  void Activated();

 protected:
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
};
