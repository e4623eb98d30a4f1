/*
 * Drives the message list model through its two ways of taking rows, Append at once and Stage
 * followed by Publish, and then through Clear and CopyText, reading the outcome back with the
 * ordinary item-model calls. The ring tests are tables of cases that place the row count below, at
 * and beyond the list's limit, where the oldest rows must give way. Where rows come and go in
 * numbers, a QAbstractItemModelTester listens to the model's signals and ends the run on an
 * inconsistent one, so a wrong change notice fails even if the final rows are right.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

#include "MessageListModel.h"

namespace {

// Each field is a letter for its column followed by the row's number: Row(7) gives P7, D7, S7, H7,
// T7. A text from the wrong row or the wrong column therefore never compares equal.
TMessageRow Row(int N) {
  const std::string S = std::to_string(N);
  return {"P" + S, "D" + S, "S" + S, "H" + S, "T" + S};
}

struct TFillCase {
  const char* Name;
  int Appended;
  int ExpectRows;
  int ExpectFirst;  // number of the first row's message
};

class RingFill : public ::testing::TestWithParam<TFillCase> {};

// The tester must be attached before the first Append, since it checks each change against the
// state it saw before.
TEST_P(RingFill, KeepsTheNewestRowsInOrder) {
  const TFillCase& C = GetParam();
  TMessageListModel Model;
  QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (int I = 1; I <= C.Appended; ++I) {
    Model.Append(Row(I));
    // Shown as it arrives, so a reused slot must not keep the texts shown before.
    EXPECT_EQ(Model.index(Model.rowCount() - 1, TMessageListModel::ColHost).data().toString(),
              QString("H%1").arg(I));
  }
  ASSERT_EQ(Model.rowCount(), C.ExpectRows);
  // The Empty case ends here; the cell checks below need a first and a last row.
  if (C.ExpectRows == 0) return;
  EXPECT_EQ(Model.index(0, TMessageListModel::ColMessage).data().toString(),
            QString("T%1").arg(C.ExpectFirst));
  EXPECT_EQ(Model.index(C.ExpectRows - 1, TMessageListModel::ColPriority).data().toString(),
            QString("P%1").arg(C.Appended));
}

// With 1001 rows kept, the first one left is number Appended - 1001 + 1 once the list has
// overflowed: 1002 gives 2, and 2001 gives 1001, by which time nearly every slot has been reused.
INSTANTIATE_TEST_SUITE_P(Cases, RingFill,
                         ::testing::Values(TFillCase{"Empty", 0, 0, 0}, TFillCase{"One", 1, 1, 1},
                                           TFillCase{"Full", 1001, 1001, 1},
                                           TFillCase{"FullPlusOne", 1002, 1001, 2},
                                           TFillCase{"FullPlusAThousand", 2001, 1001, 1001}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Rows staged between frames join the list together: the view hears of one removal of the
// oldest rows and one insertion, wherever the batch falls in the ring.
struct TBatchCase {
  const char* Name;
  int Before;  // rows appended one by one first
  int Staged;
  int ExpectRows;
  int ExpectFirst;
  // Counts only rows the view had already been told of. Staged rows that are dropped before
  // Publish do not count.
  int ExpectRemoved;
};

class RingBatch : public ::testing::TestWithParam<TBatchCase> {};

TEST_P(RingBatch, StagedRowsJoinAtPublishInOneInsertion) {
  const TBatchCase& C = GetParam();
  TMessageListModel Model;
  QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  int N = 0;
  // N runs on through both loops, so the staged rows continue the numbering of the appended ones
  // and the final list can be checked as one unbroken sequence.
  for (; N < C.Before; ++N) Model.Append(Row(N + 1));
  for (int I = 0; I < C.Staged; ++I) Model.Stage(Row(++N));
  // Staging alone must leave the visible list as it was; the rows count only from Publish on.
  EXPECT_EQ(Model.rowCount(), std::min(C.Before, TMessageListModel::MaxRows));

  int Insertions = 0, Removals = 0, Removed = 0;
  // Connected after the first rows are in, so that the signals of those single appends are not
  // counted.
  QObject::connect(&Model, &QAbstractItemModel::rowsInserted, [&] { ++Insertions; });
  QObject::connect(&Model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int First, int Last) {
    ++Removals;
    // Both ends of the signal's range are inclusive: rows 0 to 98 are 99 rows.
    Removed += Last - First + 1;
  });
  Model.Publish();
  EXPECT_EQ(Insertions, C.Staged > 0 ? 1 : 0);
  EXPECT_EQ(Removals, C.ExpectRemoved > 0 ? 1 : 0);
  EXPECT_EQ(Removed, C.ExpectRemoved);
  EXPECT_EQ(Model.StagedCount(), 0);
  ASSERT_EQ(Model.rowCount(), C.ExpectRows);
  // Checks every row, not just the ends, because a batch that wraps round the ring could go wrong
  // at the seam in the middle.
  for (int R = 0; R < C.ExpectRows; ++R)
    ASSERT_EQ(Model.index(R, TMessageListModel::ColMessage).data().toString(),
              QString("T%1").arg(C.ExpectFirst + R))
        << "row " << R;
}

// In the growing case 900 + 200 = 1100 rows, 99 over the limit, so the list starts at number 100.
// In the last case 2510 rows leave 1510 to 2510; the 10 rows shown all go, and the other 1499
// dropped were staged and never seen by the view.
INSTANTIATE_TEST_SUITE_P(
    Cases, RingBatch,
    ::testing::Values(TBatchCase{"NothingStaged", 5, 0, 5, 1, 0},
                      TBatchCase{"IntoAnEmptyList", 0, 40, 40, 1, 0},
                      TBatchCase{"UpToFull", 1000, 1, 1001, 1, 0},
                      TBatchCase{"PastTheEndOfAGrowingRing", 900, 200, 1001, 100, 99},
                      TBatchCase{"IntoAFullRing", 1500, 30, 1001, 530, 30},
                      TBatchCase{"MoreThanTheListHolds", 10, 2500, 1001, 1510, 10}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A datagram staged as it arrived becomes its row at Publish, in its place among the rows
// staged around it, with the arrival's own sender and time; one pushed out of a full queue
// before then never becomes a row.
TEST(MessageListModel, StagedDatagramsBecomeRowsInTheirPlace) {
  TMessageListModel Model;
  QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const std::time_t Received = 1700000000;  // a datagram without a date shows this one
  for (int I = 0; I < 3; ++I) Model.Stage(TArrival{"<13>pushed out", "10.0.0.9", Received});
  // Stages rows 1 to MaxRows - 2. With the two datagrams below, that is exactly MaxRows entries
  // after the first three, so those three and nothing else are pushed out of the queue.
  for (int I = 1; I < TMessageListModel::MaxRows - 1; ++I) Model.Stage(Row(I));
  Model.Stage(TArrival{"<34>Oct 11 22:14:15 mymachine su: 'su root' failed", "192.0.2.7", Received});
  Model.Stage(TArrival{"no priority\r\nat all", "10.0.0.1", Received});
  EXPECT_EQ(Model.StagedCount(), TMessageListModel::MaxRows);
  Model.Publish();
  ASSERT_EQ(Model.rowCount(), TMessageListModel::MaxRows);
  const auto Cell = [&](int R, int C) { return Model.index(R, C).data().toString(); };
  EXPECT_EQ(Cell(0, TMessageListModel::ColMessage), "T1");
  const int Parsed = TMessageListModel::MaxRows - 2;
  // The priority number splits as 34 = 4 * 8 + 2, facility 4 and severity 2, which the list names
  // Security and Critical.
  EXPECT_EQ(Cell(Parsed, TMessageListModel::ColPriority), "Security.Critical");
  EXPECT_EQ(Cell(Parsed, TMessageListModel::ColDate), "Oct 11 22:14:15");
  EXPECT_EQ(Cell(Parsed, TMessageListModel::ColSender), "192.0.2.7");
  EXPECT_EQ(Cell(Parsed, TMessageListModel::ColHost), "mymachine");
  EXPECT_EQ(Cell(Parsed, TMessageListModel::ColMessage), "su: 'su root' failed");
  // This text has no date of its own, so the expected one comes from MakeMessageRow with the same
  // arrival time instead of being spelled out here.
  const TMessageRow Unparsed = MakeMessageRow({"no priority\r\nat all", "10.0.0.1", Received});
  EXPECT_EQ(Cell(Parsed + 1, TMessageListModel::ColDate), QString::fromStdString(Unparsed.Date));
  EXPECT_EQ(Cell(Parsed + 1, TMessageListModel::ColSender), "10.0.0.1");
  for (int R = 0; R < Model.rowCount(); ++R)
    ASSERT_NE(Cell(R, TMessageListModel::ColMessage), "pushed out") << "row " << R;
}

TEST(MessageListModel, ClearEmptiesAndTheRingRefills) {
  TMessageListModel Model;
  QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (int I = 1; I <= 1500; ++I) Model.Append(Row(I));
  // Left in the queue on purpose: Clear has to drop staged rows as well, or this one would turn up
  // at the next Publish.
  Model.Stage(Row(0));
  Model.Clear();
  EXPECT_EQ(Model.rowCount(), 0);
  EXPECT_EQ(Model.StagedCount(), 0);
  // The 1500 appends had moved the ring's start away from its first slot. Unless Clear resets that
  // too, D1 would not be found at row 0.
  for (int I = 1; I <= 3; ++I) Model.Append(Row(I));
  EXPECT_EQ(Model.index(0, 1).data().toString(), "D1");
  EXPECT_EQ(Model.index(2, 1).data().toString(), "D3");
}

TEST(MessageListModel, HeadersFlagsAndRoles) {
  TMessageListModel Model;
  Model.Append(Row(1));
  const char* Titles[] = {"Priority", "Date", "Sender IP", "Host", "Message"};
  for (int C = 0; C < 5; ++C)
    EXPECT_EQ(Model.headerData(C, Qt::Horizontal, Qt::DisplayRole).toString(), Titles[C]);
  const QModelIndex Cell = Model.index(0, 0);
  EXPECT_FALSE(Model.flags(Cell) & Qt::ItemIsEditable);
  EXPECT_TRUE(Model.flags(Cell) & Qt::ItemIsSelectable);
  EXPECT_FALSE(Cell.data(Qt::EditRole).isValid());
  EXPECT_FALSE(Cell.data(Qt::DecorationRole).isValid());
}

TEST(MessageListModel, CopyTextUsesListOrderAndTheReceivedBytes) {
  TMessageListModel Model;
  for (int I = 1; I <= 5; ++I) Model.Append(Row(I));
  Model.Append({"None.None", "Jan 1 00:00:00", "1.2.3.4", "", "a\r\nb"});
  // Row 5 is picked before row 1, and row 1 twice through different columns. The copy must still
  // hold row 1 once, ahead of row 5.
  const QModelIndexList Selected{Model.index(5, 0), Model.index(1, 0), Model.index(1, 3)};
  // The empty host leaves two spaces in a row, as fields are joined without skipping any, and the
  // message's own line break is copied unchanged.
  EXPECT_EQ(Model.CopyText(Selected),
            "P2 D2 S2 H2 T2\r\nNone.None Jan 1 00:00:00 1.2.3.4  a\r\nb\r\n");
  EXPECT_EQ(Model.CopyText({}), "");
}

struct TCopyCase {
  const char* Name;
  std::vector<std::string> Messages;  // one row each, selected together
};

// Each row is copied as it is shown: its fields decoded one by one, whatever the other
// selected rows hold, with control characters as received instead of their pictures.
TEST(MessageListModel, CopyDecodesEachRowAsTheListShowsIt) {
  // The literal is split because e is a hex digit and would otherwise be read as part of the \xDF
  // escape.
  const std::string Latin1 = std::string("Stra\xDF") + "e";  // an old device's 8-bit text
  const std::string Utf8 = std::string("M\xC3\xBC") + "ller \xE2\x82\xAC";  // "Müller €"
  const std::vector<TCopyCase> Cases = {
      {"all UTF-8", {Utf8, "plain"}},
      {"all 8-bit", {Latin1, "caf\xE9"}},
      {"8-bit first", {Latin1, Utf8}},
      {"UTF-8 first", {Utf8, Latin1}},
      {"control bytes", {"tab\there\nnext \xFF", Utf8}},
      {"empty message", {"", Utf8}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMessageListModel Model;
    QModelIndexList All;
    for (const std::string& Message : C.Messages) {
      // The host is 8-bit text in every row, so a UTF-8 message always sits beside a field that is
      // not UTF-8. Decoding a whole row at once would garble one of the two.
      Model.Append({"Kernel.Emergency", "Dec 15 11:44:01", "10.0.0.1", "h\xF6st", Message});
      // An index holds a row number, so those collected earlier stay right only while no old row
      // is removed; two rows are far below the limit.
      All.append(Model.index(Model.rowCount() - 1, 0));
    }
    QString Expected;
    for (int R = 0; R < Model.rowCount(); ++R) {
      QStringList Fields;
      for (int Col = 0; Col < TMessageListModel::ColumnCount; ++Col) {
        QString Shown = Model.index(R, Col).data().toString();
        // Pictures U+2400 to U+241F stand for the control characters 0 to 31, so a shown tab,
        // U+2409, turns back into character 9. None of the test texts contains such a picture
        // itself.
        for (QChar& Ch : Shown)  // the list's control pictures back to their characters
          if (Ch.unicode() >= 0x2400 && Ch.unicode() < 0x2420) Ch = QChar(Ch.unicode() - 0x2400);
        Fields.append(Shown);
      }
      Expected += Fields.join(u' ') + "\r\n";
    }
    EXPECT_EQ(Model.CopyText(All), Expected);
  }
}

TEST(MessageListModel, LongTextsAreShownCutButCopiedWhole) {
  TMessageListModel Model;
  const std::string Long(8192, 'x');
  Model.Append({"None.None", "d", "s", "h", Long});
  const QString Cell = Model.index(0, TMessageListModel::ColMessage).data().toString();
  // 1024 characters of the text and the ellipsis.
  EXPECT_EQ(Cell.size(), 1025);
  EXPECT_TRUE(Cell.endsWith(QChar(0x2026)));
  EXPECT_EQ(Model.CopyText({Model.index(0, 0)}),
            QString::fromStdString("None.None d s h " + Long + "\r\n"));

  // A cut never splits a character made of two UTF-16 units.
  std::string Emoji = std::string(1023, 'a') + "\xF0\x9F\x98\x80" + "tail";
  // The emoji takes UTF-16 units 1023 and 1024, counted from 0, so a cut after 1024 units would
  // keep only its first half. The cell must stop one unit earlier, after the 1023 letters.
  Model.Append({"", "", "", "", Emoji});
  const QString Cut = Model.index(1, TMessageListModel::ColMessage).data().toString();
  EXPECT_EQ(Cut, QString(1023, 'a') + QChar(0x2026));
}

}  // namespace
