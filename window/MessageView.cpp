#include "MessageView.h"

#include <QPersistentModelIndex>
#include <QScrollBar>

TMessageView::TMessageView(QWidget* Parent) : QTreeView(Parent) {}

void TMessageView::FollowNewRows(const std::function<void()>& AddRows) {
  QWidget* Port = viewport();
  const QAbstractItemModel* Rows = model();
  // The rows shown keep their pixels when they survive the change and only move: the top
  // one (rows above it may go), the last one (the new rows come after it) and the current
  // one (its focus frame would move to another row if it went).
  const int OldCount = Rows->rowCount();
  const QPersistentModelIndex Top = indexAt(QPoint(0, 0));
  const QPersistentModelIndex Last = OldCount > 0 ? Rows->index(OldCount - 1, 0) : QModelIndex();
  const QPersistentModelIndex Current = currentIndex();
  const int TopBefore = Top.isValid() ? visualRect(Top).top() : 0;
  const bool MayMove = Port->isVisible() && Port->updatesEnabled() && Top.isValid() &&
                       Last.isValid() && visualRect(Last).top() < Port->height();

  // Meanwhile the view asks for its whole viewport to be repainted, which is what this
  // saves; Qt itself holds updates back this way while it sends pending resize events.
  if (MayMove) {
    scrollDirtyRegion(0, 0);  // the view's own pending updates reach the viewport first
    Port->setAttribute(Qt::WA_UpdatesDisabled, true);
  }
  AddRows();
  executeDelayedItemsLayout();
  const int NewCount = Rows->rowCount();
  if (NewCount > 0) {
    QScrollBar* Across = horizontalScrollBar();
    const int Kept = Across->value();
    scrollTo(Rows->index(NewCount - 1, 0), QAbstractItemView::EnsureVisible);
    Across->setValue(Kept);
  }
  if (!MayMove) return;
  Port->setAttribute(Qt::WA_UpdatesDisabled, false);

  const bool Survived = Top.isValid() && Last.isValid() && Current == currentIndex();
  const int Moved = Survived ? visualRect(Top).top() - TopBefore : 0;
  if (!Survived || Moved > 0 || -Moved >= Port->height()) {
    Port->update();
    return;
  }
  Port->scroll(0, Moved);  // moves the pixels and repaints what it uncovers
  const int NewRowsTop = visualRect(Last).bottom() + 1;
  if (NewRowsTop < Port->height())
    Port->update(0, NewRowsTop, Port->width(), Port->height() - NewRowsTop);
}
