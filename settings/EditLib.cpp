#include "EditLib.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cstdint>
#include <limits>
#include <string_view>

#include "IntConversion.h"

TNaturalEdit::TNaturalEdit(QWidget* Parent) : QLineEdit(Parent) {
  setText(QStringLiteral("0"));
  SetMinValue(0);
  SetMaxValue(std::numeric_limits<int>::max());
  setFixedHeight(20);
  // Whatever an input method would compose bypasses the key filter; keys come as keys.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // Dropped text is a paste, which the field takes no more than Ctrl+V.
  setAcceptDrops(false);

  // The spin arrows are the two line arrows of a short vertical scroll bar. Its range only
  // lets it react to clicks (a bar without range ignores them); its position stays in the
  // middle and means nothing.
  FSpinBar = new QScrollBar(Qt::Vertical, this);
  FSpinBar->setObjectName(QStringLiteral("spinBar"));
  FSpinBar->setRange(-1, 1);
  FSpinBar->setValue(0);
  FSpinBar->setFocusPolicy(Qt::NoFocus);
  FSpinBar->setCursor(Qt::ArrowCursor);  // not the edit's text cursor
  connect(FSpinBar, &QAbstractSlider::actionTriggered, this, &TNaturalEdit::SpinAction);
  const int BarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FSpinBar);
  setTextMargins(0, 0, BarWidth, 0);  // keeps the text clear of the arrows
}

void TNaturalEdit::SetMinValue(int NewMinValue) {
  FMinValue = NewMinValue;
  if (Value() < NewMinValue) SetValue(NewMinValue);
}

void TNaturalEdit::SetMaxValue(int NewMaxValue) { FMaxValue = NewMaxValue; }

int TNaturalEdit::Value() const {
  const QByteArray Text = text().toUtf8();
  int32_t Number = 0;  // stays 0 when the text is no number
  TryStrToInt(std::string_view(Text.constData(), static_cast<size_t>(Text.size())), Number);
  // Not std::clamp: with MinValue above MaxValue the result must be MaxValue.
  if (Number < FMinValue) Number = FMinValue;
  if (Number > FMaxValue) Number = FMaxValue;
  return Number;
}

void TNaturalEdit::SetValue(int NewValue) { setText(QString::number(NewValue)); }

bool TNaturalEdit::StepUp() {
  const int Current = Value();
  if (Current >= FMaxValue) return false;
  SetValue(Current + 1);
  return true;
}

bool TNaturalEdit::StepDown() {
  const int Current = Value();
  if (Current <= FMinValue) return false;
  SetValue(Current - 1);
  return true;
}

void TNaturalEdit::setMaxLength(int Length) { FMaxLength = Length; }

int TNaturalEdit::SelStart() const {
  return hasSelectedText() ? selectionStart() : cursorPosition();
}

void TNaturalEdit::RestoreCaret(int RememberedSelStart) {
  setCursorPosition(qMin(RememberedSelStart, static_cast<int>(text().size())));
  deselect();
}

void TNaturalEdit::keyPressEvent(QKeyEvent* Event) {
  // Up and Down step whatever the modifiers; a step that cannot be made leaves the key to
  // the line edit. Rewriting the text moves the caret, so it goes back where it was.
  const int Remembered = SelStart();
  bool Consumed = false;
  if (Event->key() == Qt::Key_Up) {
    Consumed = StepUp();
  } else if (Event->key() == Qt::Key_Down) {
    Consumed = StepDown();
  }
  if (SelStart() != Remembered) RestoreCaret(Remembered);
  if (Consumed || !AdmitsTypedKey(*Event)) {
    Event->accept();  // swallowed: neither the line edit nor the dialog sees it
    return;
  }
  QLineEdit::keyPressEvent(Event);
}

bool TNaturalEdit::AdmitsTypedKey(const QKeyEvent& Event) const {
  const Qt::KeyboardModifiers Modifiers = Event.modifiers();
  const int Key = Event.key();
  // Keys that type nothing: Delete, and the dialog keys, which the line edit leaves to the
  // dialog (default and cancel buttons, focus chain).
  switch (Key) {
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return true;
    case Qt::Key_Backspace:
      return !(Modifiers & Qt::ControlModifier);  // Ctrl+Backspace types character 127
    default:
      break;
  }
  // Ctrl with a letter types a control character (Ctrl+V is 22), whatever text the platform
  // reports, so the clipboard, undo and select-all shortcuts are discarded with the letters.
  if ((Modifiers & Qt::ControlModifier) && Key >= Qt::Key_A && Key <= Qt::Key_Z) return false;
  const QString Typed = Event.text();
  if (Typed.isEmpty()) return true;  // navigation keys, Insert, function keys
  const bool IsDigit = Typed.size() == 1 && Typed.front() >= u'0' && Typed.front() <= u'9' &&
                       !(Modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (!IsDigit) return false;
  return text().size() - selectedText().size() < FMaxLength;
}

void TNaturalEdit::SpinAction(int Action) {
  const int Remembered = SelStart();
  if (Action == QAbstractSlider::SliderSingleStepSub) {
    StepUp();  // upper arrow
  } else if (Action == QAbstractSlider::SliderSingleStepAdd) {
    StepDown();  // lower arrow
  }
  FSpinBar->setSliderPosition(0);
  if (SelStart() != Remembered) RestoreCaret(Remembered);
}

void TNaturalEdit::resizeEvent(QResizeEvent* Event) {
  QLineEdit::resizeEvent(Event);
  QStyleOptionFrame Option;
  initStyleOption(&Option);
  const QRect Inside = style()->subElementRect(QStyle::SE_LineEditContents, &Option, this);
  const int BarWidth = textMargins().right();
  FSpinBar->setGeometry(Inside.right() + 1 - BarWidth, Inside.top(), BarWidth, Inside.height());
}

void TNaturalEdit::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::MiddleButton) {
    Event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(Event);
}
