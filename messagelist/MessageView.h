// The live list's view. Rows arrive at the bottom while the view follows the newest one, so
// between two frames the rows already shown only move up: a frame moves their pixels and
// paints just the new rows, instead of repainting every row of the list.
#pragma once

#include <QTreeView>
#include <functional>

class TMessageView final : public QTreeView {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TMessageView)

public:
  explicit TMessageView(QWidget* Parent = nullptr);

  // Runs AddRows, which appends rows to the model and may remove the oldest, lays the list
  // out and scrolls to its newest row (down only: the horizontal position stays). Unless
  // the rows shown can be proven only to have moved, the whole viewport is repainted.
  void FollowNewRows(const std::function<void()>& AddRows);
};
