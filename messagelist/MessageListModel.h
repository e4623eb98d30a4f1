// The live message list: a table model over a ring of at most MaxRows rows. Each row holds
// the received bytes, for copying, and its display strings, decoded once. New rows can wait
// in a queue until the next frame, so that the view is told of them, and lays itself out,
// once per frame rather than once per row. A datagram waits there as it arrived and is made
// into a row only if it joins the list: in a flood most are pushed out of the queue first.
#pragma once

#include <QAbstractTableModel>
#include <QModelIndexList>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "MessageRow.h"

class TMessageListModel final : public QAbstractTableModel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TMessageListModel)

public:
  static constexpr int MaxRows = 1001;
  enum TColumn { ColPriority, ColDate, ColSender, ColHost, ColMessage, ColumnCount };

  explicit TMessageListModel(QObject* Parent = nullptr);

  // Queues a row, or a datagram to make one of, for the next Publish; neither is part of
  // the list until then.
  void Stage(TMessageRow Row);
  void Stage(TArrival Arrival);
  // Appends the queued rows in order and tells the view with at most one removal (the
  // oldest rows, so that at most MaxRows stay) and one insertion.
  void Publish();
  int StagedCount() const { return static_cast<int>(FStaged.size()); }
  // Stage and Publish in one.
  void Append(TMessageRow Row);
  // Empties the list and the queue.
  void Clear();

  // The given rows in list order, each as "priority date sender host text" + CR LF. Each
  // field is decoded on its own by the rule the list shows it with, but keeps its own
  // characters (line breaks and other control characters stay as received).
  QString CopyText(const QModelIndexList& Selected) const;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
  struct TEntry {
    TMessageRow Raw;
    // Decoded when the row is first asked for: while rows stream, most are never shown.
    mutable std::array<QString, ColumnCount> Shown;
    mutable bool Decoded = false;
  };
  const TEntry& At(int Row) const;

  std::vector<TEntry> FRing;  // MaxRows slots once full
  int FFirst = 0;             // slot of row 0
  int FCount = 0;
  // At most MaxRows: older ones would go at once anyway.
  std::deque<std::variant<TMessageRow, TArrival>> FStaged;
};
