/*
 * Paints one line of text cut to the widget's width, and gives the uncut text to the tool tip and
 * to screen readers. SetText stores the text first and then refreshes what depends on it: tool
 * tip, layout, picture and, while accessibility is active, the events. The accessible object keeps
 * no copy but reads the widget's current text on each call, so the events must follow the store.
 */
#include "StatusText.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>
#include <utility>

namespace {

// Read as text, whole, as it changes: the line is painted, so a screen reader would
// otherwise get nothing from it, and it is often cut on screen.
class TStatusTextAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TStatusTextAccessible(TStatusText* Line)
      : QAccessibleWidget(Line, QAccessible::StaticText) {}

  QString text(QAccessible::Text Kind) const override {
    return Kind == QAccessible::Name ? Line()->Text() : QAccessibleWidget::text(Kind);
  }
  void* interface_cast(QAccessible::InterfaceType Type) override {
    // The cast has to happen here: with two base classes the text interface may lie at another
    // address than the object, and a void pointer can no longer be adjusted.
    if (Type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
  }

  QString text(int Start, int End) const override {
    // End is exclusive: Start 2 and End 5 give the three characters at 2, 3 and 4.
    return Line()->Text().mid(Start, End - Start);
  }
  int characterCount() const override { return int(Line()->Text().size()); }
  // Read-only, no caret, no selection.
  void selection(int, int* Start, int* End) const override { *Start = *End = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* Start, int* End) const override {
    *Start = 0;
    *End = characterCount();
    return {};
  }

 private:
  TStatusText* Line() const { return static_cast<TStatusText*>(widget()); }
};

QAccessibleInterface* StatusTextAccessible(const QString& Class, QObject* Object) {
  // The name check is what makes the static_casts here and in Line() valid. Null lets Qt go on to
  // other factories.
  if (Class == QLatin1String("TStatusText") && Object && Object->isWidgetType())
    return new TStatusTextAccessible(static_cast<TStatusText*>(Object));
  return nullptr;
}

}  // namespace

TStatusText::TStatusText(QWidget* Parent) : QFrame(Parent) {
  setObjectName(QStringLiteral("StatusText"));
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // A function-local static is initialised once, so further status lines do not install the
  // factory again.
  static const bool Installed = (QAccessible::installFactory(StatusTextAccessible), true);
  (void)Installed;
}

void TStatusText::SetText(const QString& NewText) {
  if (NewText == FText) return;
  // The old text is kept because the update event below must tell what was removed as well as what
  // was inserted.
  const QString Old = std::exchange(FText, NewText);
  UpdateToolTip();
  updateGeometry();
  update();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent Changed(this, 0, Old, FText);
    QAccessible::updateAccessibility(&Changed);
    QAccessibleEvent Renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&Renamed);
  }
}

QSize TStatusText::sizeHint() const {
  return {fontMetrics().horizontalAdvance(FText), fontMetrics().height()};
}

QSize TStatusText::minimumSizeHint() const {
  // The width of a fixed sample word, independent of FText, so a long text cannot stop the window
  // from shrinking.
  return {fontMetrics().horizontalAdvance(QStringLiteral("Syslog")), fontMetrics().height()};
}

void TStatusText::paintEvent(QPaintEvent* Event) {
  QFrame::paintEvent(Event);
  QPainter Painter(this);
  const QRect Room = contentsRect();
  // Plain text only, on one line: the text may hold a path or an error from outside.
  const QString Shown = fontMetrics().elidedText(FText, Qt::ElideRight, Room.width());
  style()->drawItemText(&Painter, Room, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                        Shown, foregroundRole());
}

void TStatusText::resizeEvent(QResizeEvent* Event) {
  QFrame::resizeEvent(Event);
  // The text is unchanged, but a new width can make it fit or be cut.
  UpdateToolTip();
}

// The whole text as the tool tip only while it is cut.
void TStatusText::UpdateToolTip() {
  // Measured against the same width paintEvent cuts to, so tip and ellipsis agree: a text 120 wide
  // has a tip in a room of 100 and none in one of 120.
  const bool Cut = fontMetrics().horizontalAdvance(FText) > contentsRect().width();
  setToolTip(Cut ? FText : QString());
}
