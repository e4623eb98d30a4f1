// The tool bar as the keyboard reaches it on every desktop: one stop of the Tab chain, the
// arrow keys (and Home, End) move along its enabled buttons, Space or Enter presses one (once
// while held). Qt leaves tool bar buttons out of the focus chain, and Start and Stop are on
// the tool bar only, so without this a keyboard user could not start the collector. In a
// window too narrow for every button, the bar's extension button, which shows the buttons
// that no longer fit, is one of its buttons, the last; the Tab stop moves off a button that
// the bar hides.
#pragma once

#include <QObject>
#include <QPointer>
#include <QToolButton>

class QKeyEvent;
class QToolBar;

class TToolBarKeys final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TToolBarKeys)

 public:
  // Takes the bar's buttons as they are now, and its extension button; owned by the bar.
  explicit TToolBarKeys(QToolBar* Bar);

  // The button that Tab reaches.
  QToolButton* TabStop() const { return FTabStop; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The enabled button Step places from From (-1 or 1), wrapping round; From when alone.
  QToolButton* Neighbour(QToolButton* From, int Step) const;
  // The enabled button closest to From, the earlier one of two as close.
  QToolButton* Nearest(QToolButton* From) const;
  static bool Usable(const QToolButton* Button);
  void MakeTabStop(QToolButton* Button);
  // Puts the Tab stop on the focused or the nearest usable button; every change calls it.
  void PlaceTabStop();
  // The arrows, Home, End and Enter on Button; true when the key was the bar's.
  bool Press(QToolButton* Button, const QKeyEvent& Key);

  QList<QPointer<QToolButton>> FButtons;  // in their order on the bar; gone as the bar goes
  QPointer<QToolButton> FTabStop;
  // The focused button lost the focus by being disabled: the nearest usable one takes it.
  bool FKeepFocus = false;
};
