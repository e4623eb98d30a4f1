// A key held down as a keyboard delivers it: one press, then repeats (each a release and a
// press marked as repeated, as X11 and Windows send them), then the release, each to the
// widget that has the focus in Window at that moment.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

inline void HoldKey(QWidget* Window, Qt::Key Key, int Repeats) {
  const QString Text = Key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
  const auto Send = [&](QEvent::Type Type, bool Repeated) {
    QKeyEvent Event(Type, Key, Qt::NoModifier, Text, Repeated);
    QWidget* Focus = Window->focusWidget();
    QApplication::sendEvent(Focus ? Focus : Window, &Event);
  };
  Send(QEvent::KeyPress, false);
  for (int Repeat = 0; Repeat < Repeats; ++Repeat) {
    Send(QEvent::KeyRelease, true);
    Send(QEvent::KeyPress, true);
  }
  Send(QEvent::KeyRelease, false);
}
