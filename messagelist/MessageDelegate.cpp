#include "MessageDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>
#include <QtMath>
#include <algorithm>

#include "DisplayText.h"

namespace {

QStyle* StyleOf(const QStyleOptionViewItem& Option) {
  return Option.widget ? Option.widget->style() : QApplication::style();
}

int MarginOf(const QStyleOptionViewItem& Option) {
  return TMessageDelegate::TextMargin(Option.widget);
}

// The text as the cell shows it, cut to Room with an ellipsis where it does not fit; like
// the style, with no special meaning for U+009C (which QFontMetrics would take as the mark
// between alternative texts). A long text is cut from its head first: only the characters
// that fit matter, and measuring a thousand characters to show thirty made each such row
// cost as much as a screenful. The head's cut is taken only when it falls well inside the
// head, clear of its edge (zero-width characters can make a long head fit).
QString Elided(const QString& Text, const QFontMetrics& Metrics, Qt::TextElideMode Mode, int Room) {
  constexpr int Flags = Qt::TextLongestVariant;
  if (Mode == Qt::ElideRight) {
    const qsizetype HeadSize = 16 + 4 * qsizetype(Room) / std::max(1, Metrics.averageCharWidth());
    constexpr qsizetype Margin = 8;  // characters between the cut and the head's end
    if (Text.size() > HeadSize) {
      QString Cut = Metrics.elidedText(Text.left(HeadSize), Mode, Room, Flags);
      if (Cut.size() + Margin < HeadSize) return Cut;
    }
  }
  return Metrics.elidedText(Text, Mode, Room, Flags);
}

// The width of the whole text on one line, laid out as the style lays a cell's text out:
// QFontMetrics differs from that by a pixel at fractional sizes (Windows' 8.25 pt), and
// would measure only up to a U+009C (its mark between alternative texts).
qreal LineWidth(const QString& Text, const QStyleOptionViewItem& Option) {
  QTextLayout Layout(Text, Option.font);
  Layout.beginLayout();
  const QTextLine Line = Layout.createLine();
  Layout.endLayout();
  return Line.naturalTextWidth();
}

QPalette::ColorGroup GroupOf(const QStyleOptionViewItem& Option) {
  if (!(Option.state & QStyle::State_Enabled)) return QPalette::Disabled;
  return Option.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

}  // namespace

int TMessageDelegate::TextMargin(const QWidget* View) {
  const QStyle* Style = View ? View->style() : QApplication::style();
  return Style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1;
}

TMessageDelegate::TMessageDelegate(QObject* Parent) : QStyledItemDelegate(Parent) {}

void TMessageDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                             const QModelIndex& Index) const {
  QStyle* Style = StyleOf(Option);
  // The cell's background and selection as the style draws them; the text follows, in the
  // colour the style would write it in.
  QStyleOptionViewItem Cell = Option;
  Cell.index = Index;
  Style->drawPrimitive(QStyle::PE_PanelItemViewItem, &Cell, Painter, Option.widget);

  const QString Text = Index.data(Qt::DisplayRole).toString();
  if (!Text.isEmpty()) PaintText(Painter, Option, Text, Index.column());

  if (Option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect Focus;
    Focus.QStyleOption::operator=(Option);
    Focus.rect = Option.rect;
    Focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    Focus.backgroundColor = Option.palette.color(
        GroupOf(Option),
        Option.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
    Style->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, Painter, Option.widget);
  }
}

void TMessageDelegate::PaintText(QPainter* Painter, const QStyleOptionViewItem& Option,
                                 const QString& Text, int Column) const {
  const int Margin = MarginOf(Option);
  const QRect Room = Option.rect.adjusted(Margin, 0, -Margin, 0);
  const QStaticText& Line = ShownLine(Text, Column, Room.width(), Option);
  // Placed as the style places a laid-out line: across at its exact width, down by rows.
  const Qt::Alignment Across = QStyle::visualAlignment(Option.direction, Option.displayAlignment);
  qreal X = Room.left();
  if (Across & Qt::AlignRight)
    X += Room.width() - Line.size().width();
  else if (Across & Qt::AlignHCenter)
    X += (Room.width() - Line.size().width()) / 2;
  const int Y = QStyle::alignedRect(Option.direction, Option.displayAlignment,
                                    QSize(0, Option.fontMetrics.height()), Room)
                    .top();
  Painter->setPen(FTextColors.For(Option));
  Painter->setFont(Option.font);
  Painter->drawStaticText(QPointF(X, Y), Line);
}

const QStaticText& TMessageDelegate::ShownLine(const QString& Text, int Column, int Room,
                                               const QStyleOptionViewItem& Option) const {
  // Rows stream past, so a column's store is emptied when it has grown past a few screens.
  constexpr qsizetype MaxKept = 512;
  if (FShownFont != Option.font || FShownDirection != Option.direction) {
    FShown.clear();
    FShownFont = Option.font;
    FShownDirection = Option.direction;
  }
  if (Column < 0) Column = 0;
  if (static_cast<size_t>(Column) >= FShown.size()) FShown.resize(static_cast<size_t>(Column) + 1);
  QHash<QString, TShownLine>& Kept = FShown[static_cast<size_t>(Column)];
  auto Found = Kept.find(Text);
  if (Found != Kept.end() && Found->Room == Room && Found->Mode == Option.textElideMode)
    return Found->Line;
  if (Found == Kept.end() && Kept.size() >= MaxKept) Kept.clear();
  QStaticText Line(Elided(Text, Option.fontMetrics, Option.textElideMode, Room));
  Line.setTextFormat(Qt::PlainText);
  // In the list's direction, as the style lays cells out, not guessed from the text.
  QTextOption Direction;
  Direction.setTextDirection(Option.direction);
  Line.setTextOption(Direction);
  Line.prepare(QTransform(), Option.font);
  return Kept.insert(Text, {Room, Option.textElideMode, Line})->Line;
}

bool TMessageDelegate::helpEvent(QHelpEvent* Event, QAbstractItemView* View,
                                 const QStyleOptionViewItem& Option, const QModelIndex& Index) {
  if (!Event || !View || Event->type() != QEvent::ToolTip)
    return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
  // Cut is what the cell paints: the same line, elided for the same room.
  const QString Text = Index.data(Qt::DisplayRole).toString();
  const int Room = Option.rect.width() - 2 * MarginOf(Option);
  const bool Cut = !Text.isEmpty() && ShownLine(Text, Index.column(), Room, Option).text() != Text;
  // As wide as Qt's labels wrap their text, on any screen; an empty tip hides the one shown
  // for another cell.
  QString Tip;
  if (Cut) {
    const QFont Font = QToolTip::font();
    const int Width = std::min(80 * QFontMetrics(Font).averageCharWidth(),
                               View->screen()->availableGeometry().width() / 2);
    Tip = PlainToolTip(Text, Font, Width);
  }
  QToolTip::showText(Event->globalPos(), Tip, View->viewport(), Option.rect);
  Event->setAccepted(Cut);
  return Cut;
}

QSize TMessageDelegate::sizeHint(const QStyleOptionViewItem& Option,
                                 const QModelIndex& Index) const {
  // Every row is one line of the same font, so the height is the style's for any one line;
  // the view asks for it at every layout, i.e. after each burst of new rows.
  if (FLineStyle != StyleOf(Option) || FLineFont != Option.font) {
    QStyleOptionViewItem Line = Option;
    Line.features |= QStyleOptionViewItem::HasDisplay;
    Line.text = QStringLiteral("Xy");
    FLineHeight = StyleOf(Option)
                      ->sizeFromContents(QStyle::CT_ItemViewItem, &Line, QSize(), Option.widget)
                      .height();
    FLineStyle = StyleOf(Option);
    FLineFont = Option.font;
    FWidths.clear();
  }
  constexpr qsizetype MaxKept = 512;
  const size_t Column = static_cast<size_t>(std::max(0, Index.column()));
  if (Column >= FWidths.size()) FWidths.resize(Column + 1);
  QHash<QString, int>& Kept = FWidths[Column];
  const QString Text = Index.data(Qt::DisplayRole).toString();
  auto Found = Kept.constFind(Text);
  if (Found == Kept.cend()) {
    if (Kept.size() >= MaxKept) Kept.clear();
    Found = Kept.insert(Text, qCeil(LineWidth(Text, Option)));
  }
  return {*Found + 2 * MarginOf(Option), FLineHeight};
}
