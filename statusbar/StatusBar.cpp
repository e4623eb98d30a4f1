#include "StatusBar.h"

#include "LostCount.h"
#include "StatusLamp.h"
#include "StatusText.h"

TStatusBar::TStatusBar(QWidget* Parent)
    : QStatusBar(Parent), FLamp(new TStatusLamp), FLine(new TStatusText), FLost(new TLostCount) {
  // The widgets are created without a parent; adding them makes the bar their owner.
  addWidget(FLamp);
  addWidget(FLine, 1);
  addPermanentWidget(FLost);
}

void TStatusBar::SetStarted(bool Started) { FLamp->SetStarted(Started); }

void TStatusBar::SetStatusText(const QString& Text) {
  FStatusText = Text;
  UpdateLine();
}

void TStatusBar::SetError(const QString& Error) {
  FError = Error;
  UpdateLine();
  UpdateLampToolTip();
}

void TStatusBar::SetLostCount(uint32_t Count) {
  if (FLost->Count() == Count) return;
  FLost->SetCount(Count);
  // Must follow SetCount, because the tip copies the field's text.
  UpdateLampToolTip();
}

void TStatusBar::SetLostCountsWholeComputer(bool WholeComputer) {
  FLost->SetCountsWholeComputer(WholeComputer);
  UpdateLampToolTip();
}

uint32_t TStatusBar::LostCount() const { return FLost->Count(); }

QString TStatusBar::ShownText() const { return FLine->Text(); }

void TStatusBar::UpdateLine() {
  // "Ready" with error "port busy" shows as "Ready Error: port busy"; clearing the error restores
  // "Ready".
  FLine->SetText(FError.isEmpty() ? FStatusText
                                  : FStatusText + QStringLiteral(" Error: ") + FError);
}

// The error matters more than the loss; with neither, the lamp has nothing to say.
void TStatusBar::UpdateLampToolTip() {
  QString Tip;
  if (!FError.isEmpty())
    Tip = FError;
  else if (FLost->Count() != 0)
    Tip = FLost->text() + QLatin1Char('\n') + FLost->toolTip();
  FLamp->setToolTip(Tip);
  FLamp->setAccessibleDescription(Tip);
}
