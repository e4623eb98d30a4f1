#include "LinkLabel.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "Contrast.h"

namespace {

// Read as a link that can be pressed, not as static text.
class TLinkAccessible final : public QAccessibleWidget {
 public:
  explicit TLinkAccessible(TLinkLabel* Label) : QAccessibleWidget(Label, QAccessible::Link) {}

  QString text(QAccessible::Text Kind) const override {
    if (Kind == QAccessible::Name) {
      const QString Named = QAccessibleWidget::text(Kind);
      return Named.isEmpty() ? Label()->text() : Named;
    }
    return QAccessibleWidget::text(Kind);
  }
  // Press first: the action a reader offers by default.
  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& Name) override {
    if (Name != pressAction()) return QAccessibleWidget::doAction(Name);
    if (Label()->isEnabled()) emit Label()->Activated();
  }
  QStringList keyBindingsForAction(const QString& Name) const override {
    if (Name != pressAction()) return QAccessibleWidget::keyBindingsForAction(Name);
    return {QStringLiteral("Return"), QStringLiteral("Space")};
  }

 private:
  TLinkLabel* Label() const { return static_cast<TLinkLabel*>(widget()); }
};

QAccessibleInterface* LinkAccessible(const QString& Class, QObject* Object) {
  if (Class == QLatin1String("TLinkLabel") && Object && Object->isWidgetType())
    return new TLinkAccessible(static_cast<TLinkLabel*>(Object));
  return nullptr;
}

}  // namespace

TLinkLabel::TLinkLabel(QWidget* Parent) : QLabel(Parent) {
  static const bool Installed = (QAccessible::installFactory(LinkAccessible), true);
  (void)Installed;
  setTextFormat(Qt::PlainText);
  setForegroundRole(QPalette::Link);
  QFont Underlined = font();
  Underlined.setUnderline(true);
  setFont(Underlined);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) {
    emit Activated();
    return;
  }
  QLabel::mouseReleaseEvent(Event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Held down, the key repeats: one browser for one press.
      if (!Event->isAutoRepeat()) emit Activated();
      return;
    default:
      QLabel::keyPressEvent(Event);
  }
}

// The text as QLabel paints plain text, in a link colour readable on the background of the
// palette the label has now; the palette itself is left alone, so that it keeps following the
// application's. Then the focus frame as the style draws it, once the keyboard has been used
// in the window.
void TLinkLabel::paintEvent(QPaintEvent*) {
  QStylePainter Painter(this);
  drawFrame(&Painter);
  QPalette Colours = palette();
  const QPalette::ColorGroup Group = Colours.currentColorGroup();
  Colours.setColor(Group, QPalette::Link,
                   ReadableOn(Colours.color(Group, QPalette::Link),
                              Colours.color(Group, backgroundRole()), 4.5));
  const int Margin = margin();
  Painter.drawItemText(contentsRect().adjusted(Margin, Margin, -Margin, -Margin),
                       static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                       Colours, isEnabled(), text(), foregroundRole());
  if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
  QStyleOptionFocusRect Focus;
  Focus.initFrom(this);
  Focus.backgroundColor = palette().color(backgroundRole());
  Painter.drawPrimitive(QStyle::PE_FrameFocusRect, Focus);
}
