// TNaturalEdit: a single-line edit for a whole number between two bounds, with spin arrows
// at its right side and Up/Down key stepping. Typing admits only digits and Backspace. The
// number lives in the text alone; every read of Value converts the text anew and clamps it.
#pragma once

#include <QLineEdit>

class QScrollBar;

class TNaturalEdit final : public QLineEdit {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TNaturalEdit)
  Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue DESIGNABLE true)
  Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue DESIGNABLE true)
  Q_PROPERTY(int Value READ Value WRITE SetValue DESIGNABLE true)
  // Shadows QLineEdit's property of the same name: a limit on what the user types, as an
  // edit control's text limit is, not on the text the program writes (see setMaxLength).
  Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)

 public:
  explicit TNaturalEdit(QWidget* Parent = nullptr);

  int MinValue() const { return FMinValue; }
  // Stores the bound; rewrites the text only when the number read no longer reaches it,
  // which happens only when the new bound lies above MaxValue.
  void SetMinValue(int NewMinValue);
  int MaxValue() const { return FMaxValue; }
  // Stores the bound; the text stays as it is (reading Value lowers it to the bound).
  void SetMaxValue(int NewMaxValue);

  // The text's number (0 when it is not one), raised to MinValue, then lowered to MaxValue.
  int Value() const;
  // Writes the number in decimal, unclamped.
  void SetValue(int NewValue);

  // One step towards the bound; false, changing nothing, when Value already stands there.
  bool StepUp();
  bool StepDown();

  // The most characters the user can type (default 32767). Hides the base class's setter,
  // which would also cut the text the program writes, so that a Value longer than the limit
  // (a stored 123456 in a five-digit field) still shows in full and reads back clamped.
  int maxLength() const { return FMaxLength; }
  void setMaxLength(int Length);

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  // The middle button's paste of the selection is a paste, which the field takes no more
  // than Ctrl+V: it is refused.
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  int SelStart() const;
  void RestoreCaret(int RememberedSelStart);
  bool AdmitsTypedKey(const QKeyEvent& Event) const;
  void SpinAction(int Action);

  int FMinValue = 0;
  int FMaxValue = 0;
  int FMaxLength = 32767;
  QScrollBar* FSpinBar = nullptr;
};
