#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "MessageListModel.h"

namespace {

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
  if (C.ExpectRows == 0) return;
  EXPECT_EQ(Model.index(0, TMessageListModel::ColMessage).data().toString(),
            QString("T%1").arg(C.ExpectFirst));
  EXPECT_EQ(Model.index(C.ExpectRows - 1, TMessageListModel::ColPriority).data().toString(),
            QString("P%1").arg(C.Appended));
}

INSTANTIATE_TEST_SUITE_P(Cases, RingFill,
                         ::testing::Values(TFillCase{"Empty", 0, 0, 0}, TFillCase{"One", 1, 1, 1},
                                           TFillCase{"Full", 1001, 1001, 1},
                                           TFillCase{"FullPlusOne", 1002, 1001, 2},
                                           TFillCase{"FullPlusAThousand", 2001, 1001, 1001}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(MessageListModel, ClearEmptiesAndTheRingRefills) {
  TMessageListModel Model;
  QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (int I = 1; I <= 1500; ++I) Model.Append(Row(I));
  Model.Clear();
  EXPECT_EQ(Model.rowCount(), 0);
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
  Model.Append({"None.None", "Jan 1 00:00:00", "1.2.3.4", "", "a\r\nb\xFF"});
  const QModelIndexList Selected{Model.index(5, 0), Model.index(1, 0), Model.index(1, 3)};
  EXPECT_EQ(Model.CopyText(Selected),
            "P2 D2 S2 H2 T2\r\nNone.None Jan 1 00:00:00 1.2.3.4  a\r\nb\xFF\r\n");
  EXPECT_EQ(Model.CopyText({}), "");
}

TEST(MessageListModel, LongTextsAreShownCutButCopiedWhole) {
  TMessageListModel Model;
  const std::string Long(8192, 'x');
  Model.Append({"None.None", "d", "s", "h", Long});
  const QString Cell = Model.index(0, TMessageListModel::ColMessage).data().toString();
  EXPECT_EQ(Cell.size(), 1025);
  EXPECT_TRUE(Cell.endsWith(QChar(0x2026)));
  EXPECT_EQ(Model.CopyText({Model.index(0, 0)}), "None.None d s h " + Long + "\r\n");

  // A cut never splits a character made of two UTF-16 units.
  std::string Emoji = std::string(1023, 'a') + "\xF0\x9F\x98\x80" + "tail";
  Model.Append({"", "", "", "", Emoji});
  const QString Cut = Model.index(1, TMessageListModel::ColMessage).data().toString();
  EXPECT_EQ(Cut, QString(1023, 'a') + QChar(0x2026));
}

}  // namespace
