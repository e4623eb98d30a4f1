// The main window's first size from its list's column widths: the size drawn, scaled as the
// columns are, unless the columns need more room beside the list's frames and vertical
// scroll bar; never more than the screen's free area.
#include <gtest/gtest.h>

#include <ostream>

#include "ColumnWidths.h"

QT_BEGIN_NAMESPACE
void PrintTo(const QSize& Size, std::ostream* Out) {
  *Out << Size.width() << " x " << Size.height();
}
QT_END_NAMESPACE

namespace {

struct TFirstSizeRow {
  const char* Name;
  TColumnWidths Widths;
  double Scale;
  int ListChrome;  // the list's two frames and its vertical scroll bar
  QSize Available;
  QSize Expected;
};

TEST(FirstWindowSize, HoldsTheColumnsBesideTheListsFramesAndScrollBar) {
  const QSize FullHd(1920, 1040);
  // Another locale's long month names widen the Date column past the window drawn; columns
  // may also fit the width drawn only without the list's frames and scroll bar.
  const TFirstSizeRow Rows[] = {
      {"as drawn", {120, 100, 80, 70, 200}, 1.0, 19, FullHd, {600, 457}},
      {"long month names", {120, 150, 80, 70, 200}, 1.0, 19, FullHd, {639, 457}},
      {"room only without the bar", {120, 120, 80, 70, 200}, 1.0, 19, FullHd, {609, 457}},
      {"150 %, long month names", {180, 190, 120, 105, 300}, 1.5, 28, FullHd, {923, 686}},
      {"narrow screen", {120, 150, 80, 70, 200}, 1.0, 19, {630, 440}, {630, 440}},
  };
  for (const TFirstSizeRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    EXPECT_EQ(FirstWindowSize(Row.Widths, Row.Scale, Row.ListChrome, Row.Available), Row.Expected);
  }
}

}  // namespace
