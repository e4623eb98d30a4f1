#include "MessageListModel.h"

#include <algorithm>

#include "DisplayText.h"

namespace {
const char* const ColumnTitles[] = {"Priority", "Date", "Sender IP", "Host", "Message"};

// The view measures a cell's whole text at every paint to elide it, so an 8 KB message would
// cost a repaint of a quarter second. The row keeps its bytes in full for Copy.
constexpr qsizetype MaxShownChars = 1024;

QString Shown(std::string_view Bytes) {
  QString Text = DecodeForDisplay(Bytes);
  if (Text.size() > MaxShownChars) {
    qsizetype Cut = MaxShownChars;
    if (Text[Cut - 1].isHighSurrogate()) --Cut;
    Text.truncate(Cut);
    Text += QChar(0x2026);  // horizontal ellipsis
  }
  return Text;
}
}  // namespace

TMessageListModel::TMessageListModel(QObject* Parent) : QAbstractTableModel(Parent) {
  FRing.reserve(MaxRows);
}

const TMessageListModel::TEntry& TMessageListModel::At(int Row) const {
  return FRing[static_cast<size_t>((FFirst + Row) % MaxRows)];
}

void TMessageListModel::Stage(TMessageRow Row) {
  if (FStaged.size() >= static_cast<size_t>(MaxRows)) FStaged.pop_front();
  FStaged.emplace_back(std::move(Row));
}

void TMessageListModel::Stage(TArrival Arrival) {
  if (FStaged.size() >= static_cast<size_t>(MaxRows)) FStaged.pop_front();
  FStaged.emplace_back(std::move(Arrival));
}

void TMessageListModel::Publish() {
  if (FStaged.empty()) return;
  // The rows are made before the view hears of any change, so that a failure to make one
  // cannot leave the view told of rows the ring does not hold.
  std::vector<TMessageRow> Rows;
  Rows.reserve(FStaged.size());
  for (auto& Staged : FStaged)
    Rows.push_back(std::holds_alternative<TArrival>(Staged)
                       ? MakeMessageRow(std::get<TArrival>(Staged))
                       : std::move(std::get<TMessageRow>(Staged)));
  FStaged.clear();
  const int Added = static_cast<int>(Rows.size());
  const int Removed = std::max(0, FCount + Added - MaxRows);
  if (Removed > 0) {
    beginRemoveRows(QModelIndex(), 0, Removed - 1);
    FFirst = (FFirst + Removed) % MaxRows;
    FCount -= Removed;
    endRemoveRows();
  }
  beginInsertRows(QModelIndex(), FCount, FCount + Added - 1);
  for (TMessageRow& Row : Rows) {
    // Slots fill in order, so a slot is either reused or the next one at the ring's end.
    const int Slot = (FFirst + FCount) % MaxRows;
    if (Slot < static_cast<int>(FRing.size()))
      FRing[static_cast<size_t>(Slot)] = {std::move(Row), {}, false};
    else
      FRing.push_back({std::move(Row), {}, false});
    ++FCount;
  }
  endInsertRows();
}

void TMessageListModel::Append(TMessageRow Row) {
  Stage(std::move(Row));
  Publish();
}

void TMessageListModel::Clear() {
  beginResetModel();
  FRing.clear();
  FFirst = 0;
  FCount = 0;
  FStaged.clear();
  endResetModel();
}

QString TMessageListModel::CopyText(const QModelIndexList& Selected) const {
  std::vector<int> Rows;
  for (const QModelIndex& Index : Selected)
    if (Index.isValid() && Index.model() == this) Rows.push_back(Index.row());
  std::sort(Rows.begin(), Rows.end());
  Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());

  // Field by field: one row from a device that does not send UTF-8 must not change how
  // the other rows' text is read.
  QString Text;
  for (int Row : Rows) {
    const TMessageRow& R = At(Row).Raw;
    Text += DecodeBytes(R.Priority) + u' ' + DecodeBytes(R.Date) + u' ' + DecodeBytes(R.Sender) +
            u' ' + DecodeBytes(R.Host) + u' ' + DecodeBytes(R.Text) + QStringLiteral("\r\n");
  }
  return Text;
}

int TMessageListModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : FCount;
}

int TMessageListModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TMessageListModel::data(const QModelIndex& Index, int Role) const {
  if (Role != Qt::DisplayRole || !checkIndex(Index, CheckIndexOption::IndexIsValid)) return {};
  const TEntry& Entry = At(Index.row());
  if (!Entry.Decoded) {
    const TMessageRow& R = Entry.Raw;
    Entry.Shown = {Shown(R.Priority), Shown(R.Date), Shown(R.Sender), Shown(R.Host), Shown(R.Text)};
    Entry.Decoded = true;
  }
  return Entry.Shown[static_cast<size_t>(Index.column())];
}

QVariant TMessageListModel::headerData(int Section, Qt::Orientation Orientation,
                                       int Role) const {
  if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal || Section < 0 ||
      Section >= ColumnCount)
    return {};
  return QString::fromLatin1(ColumnTitles[Section]);
}

Qt::ItemFlags TMessageListModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}
