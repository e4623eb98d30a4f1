#include "MessageView.h"

#include <QPersistentModelIndex>
#include <QScrollBar>

TMessageView::TMessageView(QWidget* Parent) : QTreeView(Parent) {}

void TMessageView::FollowNewRows(const std::function<void()>& AddRows) {
  QWidget* Port = viewport();
  QScrollBar* Down = verticalScrollBar();
  // The rows shown keep their pixels when they survive the change and only move: the top
  // one (rows above it may go), the last one (the new rows come after it) and the current
  // one (its focus frame would move to another row if it went).
  const int OldCount = model()->rowCount();
  const QPersistentModelIndex Top = indexAt(QPoint(0, 0));
  const QPersistentModelIndex Last = OldCount > 0 ? model()->index(OldCount - 1, 0) : QModelIndex();
  const QPersistentModelIndex Current = currentIndex();
  const int TopBefore = visualRect(Top).top();
  const bool MayMove = Port->isVisible() && Port->updatesEnabled() && Top.isValid() &&
                       Last.isValid() && visualRect(Last).top() < Port->height();

  // Meanwhile the view asks for its whole viewport to be repainted, which is what this
  // saves; Qt itself holds updates back this way while it sends pending resize events. The
  // view's other requests are made up for below, but one cannot be: when it scrolls, the row
  // under the mouse pointer takes the hover highlight, wherever the old one is. The hold
  // ends even when adding the rows fails.
  struct THold {
    QWidget* Port = nullptr;
    bool Scrolled = false;
    QMetaObject::Connection Down, Across;
    void End() {
      QObject::disconnect(Down);
      QObject::disconnect(Across);
      if (Port) Port->setAttribute(Qt::WA_UpdatesDisabled, false);
      Port = nullptr;
    }
    ~THold() { End(); }
  } Hold;
  if (MayMove) {
    scrollDirtyRegion(0, 0);  // the view's own pending updates reach the viewport first
    const auto NoteScroll = [&Hold] { Hold.Scrolled = true; };
    Hold.Down = connect(Down, &QScrollBar::valueChanged, this, NoteScroll);
    Hold.Across = connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, NoteScroll);
    Hold.Port = Port;
    Port->setAttribute(Qt::WA_UpdatesDisabled, true);
  }
  AddRows();
  executeDelayedItemsLayout();
  // The newest row must be seen, which is a vertical matter: a user who scrolled right to
  // read long messages stays there.
  Down->setValue(Down->maximum());
  if (!MayMove) return;
  Hold.End();

  const bool Kept = !Hold.Scrolled && Top.isValid() && Last.isValid() && Current == currentIndex();
  const int Moved = Kept ? visualRect(Top).top() - TopBefore : 0;
  if (!Kept || Moved > 0 || -Moved >= Port->height()) {
    Port->update();
    return;
  }
  Port->scroll(0, Moved);  // moves the pixels and repaints what it uncovers
  const int NewRowsTop = visualRect(Last).bottom() + 1;
  if (NewRowsTop < Port->height())
    Port->update(0, NewRowsTop, Port->width(), Port->height() - NewRowsTop);
}
