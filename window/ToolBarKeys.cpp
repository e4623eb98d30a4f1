#include "ToolBarKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QToolBar>
#include <QToolButton>
#include <utility>

TToolBarKeys::TToolBarKeys(QToolBar* Bar) : QObject(Bar) {
  for (QAction* Action : Bar->actions())
    if (auto* Button = qobject_cast<QToolButton*>(Bar->widgetForAction(Action))) {
      FButtons.append(Button);
      Button->setFocusPolicy(Qt::NoFocus);
      Button->installEventFilter(this);
    }
  // The extension button is the bar's own tool button, there (hidden) from the bar's start.
  for (QToolButton* Child : Bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (!FButtons.contains(Child)) {
      FButtons.append(Child);
      Child->setFocusPolicy(Qt::NoFocus);
      if (Child->accessibleName().isEmpty())
        Child->setAccessibleName(QStringLiteral("More buttons"));
      Child->installEventFilter(this);
    }
  if (FButtons.isEmpty()) return;
  MakeTabStop(FButtons.first());
  PlaceTabStop();
}

bool TToolBarKeys::Usable(const QToolButton* Button) {
  return Button && Button->isEnabled() && Button->isVisibleTo(Button->parentWidget());
}

QToolButton* TToolBarKeys::Neighbour(QToolButton* From, int Step) const {
  const qsizetype Count = FButtons.size();
  const qsizetype Start = FButtons.indexOf(From);
  for (qsizetype Moved = 1; Moved <= Count; ++Moved) {
    QToolButton* Button = FButtons[((Start + (Step < 0 ? -Moved : Moved)) % Count + Count) % Count];
    if (Usable(Button)) return Button;
  }
  return From;
}

QToolButton* TToolBarKeys::Nearest(QToolButton* From) const {
  const qsizetype Start = FButtons.indexOf(From);
  for (qsizetype Distance = 1; Distance < FButtons.size(); ++Distance)
    for (const qsizetype At : {Start - Distance, Start + Distance})
      if (At >= 0 && At < FButtons.size() && Usable(FButtons[At])) return FButtons[At];
  return From;
}

void TToolBarKeys::MakeTabStop(QToolButton* Button) {
  if (FTabStop == Button) return;
  if (FTabStop) FTabStop->setFocusPolicy(Qt::NoFocus);
  FTabStop = Button;
  FTabStop->setFocusPolicy(Qt::TabFocus);
}

// The one rule, whatever changed: the Tab stop is the focused button; with none focused it
// stays while it can be used, else it goes to the nearest usable one, and takes the focus
// along when the bar lost it only because that button was disabled.
void TToolBarKeys::PlaceTabStop() {
  const bool KeepFocus = std::exchange(FKeepFocus, false);
  if (auto* Focused = qobject_cast<QToolButton*>(QApplication::focusWidget());
      Focused && FButtons.contains(Focused) && Usable(Focused)) {
    MakeTabStop(Focused);
  } else if (!Usable(FTabStop)) {
    MakeTabStop(Nearest(FTabStop));
    if (KeepFocus && Usable(FTabStop)) FTabStop->setFocus(Qt::TabFocusReason);
  }
}

bool TToolBarKeys::eventFilter(QObject* Watched, QEvent* Event) {
  // Not while a button is being destroyed: it is no longer a tool button then.
  auto* Button = qobject_cast<QToolButton*>(Watched);
  if (!Button) return QObject::eventFilter(Watched, Event);
  const QEvent::Type Type = Event->type();
  if (Type == QEvent::KeyPress && Press(Button, *static_cast<QKeyEvent*>(Event))) return true;
  // Qt moves the focus on before it tells the button that it was disabled: the change of state
  // that follows places the Tab stop, and the focus with it.
  if (Type == QEvent::FocusOut) FKeepFocus = !Button->isEnabled();
  if (Type == QEvent::FocusIn || Type == QEvent::EnabledChange || Type == QEvent::HideToParent ||
      Type == QEvent::ShowToParent)
    PlaceTabStop();
  return QObject::eventFilter(Watched, Event);
}

bool TToolBarKeys::Press(QToolButton* Button, const QKeyEvent& Key) {
  if (Key.modifiers() & ~Qt::KeypadModifier) return false;
  const int Code = Key.key();
  if (Code == Qt::Key_Return || Code == Qt::Key_Enter) {
    // Space is the button's own, and it presses once while held: so does Enter (held on
    // Start, it would press Stop next, where the focus moves).
    if (!Key.isAutoRepeat()) Button->click();
    return true;
  }
  QToolButton* Target = nullptr;
  if (Code == Qt::Key_Left || Code == Qt::Key_Up) Target = Neighbour(Button, -1);
  if (Code == Qt::Key_Right || Code == Qt::Key_Down) Target = Neighbour(Button, 1);
  if (Code == Qt::Key_Home) Target = Neighbour(FButtons.last(), 1);
  if (Code == Qt::Key_End) Target = Neighbour(FButtons.first(), -1);
  if (!Target) return false;
  Target->setFocus(Qt::TabFocusReason);
  return true;
}
