#include "ToolBarKeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QToolBar>
#include <QToolButton>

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
  if (!FButtons.isEmpty()) MakeTabStop(Neighbour(FButtons.first(), 0));
}

bool TToolBarKeys::Usable(const QToolButton* Button) {
  return Button->isEnabled() && Button->isVisibleTo(Button->parentWidget());
}

QToolButton* TToolBarKeys::Neighbour(QToolButton* From, int Step) const {
  const qsizetype Count = FButtons.size();
  const qsizetype Start = FButtons.indexOf(From);
  for (qsizetype Moved = Step == 0 ? 0 : 1; Moved <= Count; ++Moved) {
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

bool TToolBarKeys::eventFilter(QObject* Watched, QEvent* Event) {
  // Not while a button is being destroyed: it is no longer a tool button then.
  auto* Button = qobject_cast<QToolButton*>(Watched);
  if (!Button) return QObject::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::FocusIn:
      MakeTabStop(Button);
      break;
    case QEvent::FocusOut:
      // Qt moves the focus on before it tells the button that it was disabled.
      if (!Button->isEnabled()) FRefocus = true;
      break;
    case QEvent::HideToParent:
      // Narrowed out of the bar: Tab reaches the bar through a button that is still there,
      // the extension button when it is the nearest.
      if (Button == FTabStop) MakeTabStop(Nearest(Button));
      break;
    case QEvent::ShowToParent:
      // The first button that shows while the Tab stop is hidden takes it.
      if (FTabStop && !Usable(FTabStop) && Usable(Button)) MakeTabStop(Button);
      break;
    case QEvent::EnabledChange:
      if (!Button->isEnabled() && Button == FTabStop) {
        QToolButton* Next = Nearest(Button);
        MakeTabStop(Next);
        if (FRefocus && Next != Button) Next->setFocus(Qt::TabFocusReason);
      }
      FRefocus = false;
      break;
    case QEvent::KeyPress: {
      const auto* Key = static_cast<QKeyEvent*>(Event);
      if (Key->modifiers() & ~Qt::KeypadModifier) break;
      QToolButton* Target = nullptr;
      switch (Key->key()) {
        case Qt::Key_Left: case Qt::Key_Up: Target = Neighbour(Button, -1); break;
        case Qt::Key_Right: case Qt::Key_Down: Target = Neighbour(Button, 1); break;
        case Qt::Key_Home: Target = Neighbour(FButtons.last(), 1); break;
        case Qt::Key_End: Target = Neighbour(FButtons.first(), -1); break;
        case Qt::Key_Return: case Qt::Key_Enter:
          // Space is the button's own, and it presses once while held: so does Enter (held on
          // Start, it would press Stop next, where the focus moves).
          if (!Key->isAutoRepeat()) Button->click();
          return true;
        default: break;
      }
      if (!Target) break;
      Target->setFocus(Qt::TabFocusReason);
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(Watched, Event);
}
