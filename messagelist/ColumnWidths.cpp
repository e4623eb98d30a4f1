#include "ColumnWidths.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <numeric>

#include "DisplayText.h"
#include "ReceiveTime.h"

namespace {

// The average letter of the 8 point dialog font the given widths were drawn for, at 96 dpi
// (its horizontal dialog base unit), measured the same way: the alphabet's width / 52.
constexpr double DesignLetterWidth = 6.0;

double AverageLetterWidth(const QFontMetricsF& Metrics) {
  return Metrics.horizontalAdvance(
             QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
         52.0;
}

// The widest time stamp the list shows: the 28th at 23:58:58 of each month, with the
// user's own month names.
double WidestTimeStamp(const QFontMetricsF& Metrics) {
  double Widest = 0;
  for (int Month = 0; Month < 12; ++Month) {
    std::tm Time{};
    Time.tm_year = 126;
    Time.tm_mon = Month;
    Time.tm_mday = 28;
    Time.tm_hour = 23;
    Time.tm_min = 58;
    Time.tm_sec = 58;
    Time.tm_isdst = -1;
    const QString Text = DecodeBytes(FormatReceiveTime(std::mktime(&Time)));
    Widest = std::max(Widest, Metrics.horizontalAdvance(Text));
  }
  return Widest;
}

int Ceil(double Pixels) { return static_cast<int>(std::ceil(Pixels)); }

}  // namespace

double ColumnScale(const QFontMetricsF& Metrics) {
  return std::max(1.0, AverageLetterWidth(Metrics) / DesignLetterWidth);
}

TColumnWidths ListColumnWidths(const QFontMetricsF& Metrics, int TextMargin) {
  const double Scale = ColumnScale(Metrics);
  TColumnWidths Widths{};
  for (size_t Column = 0; Column < Widths.size(); ++Column)
    Widths[Column] = Ceil(GivenColumnWidths[Column] * Scale);

  const int Padding = 2 * TextMargin;
  int& Date = Widths[TMessageListModel::ColDate];
  Date = std::max(Date, Ceil(WidestTimeStamp(Metrics)) + Padding);
  int& Sender = Widths[TMessageListModel::ColSender];
  Sender = std::max(Sender,
                    Ceil(Metrics.horizontalAdvance(QStringLiteral("255.255.255.255"))) + Padding);
  return Widths;
}

QSize FirstWindowSize(const TColumnWidths& Widths, double Scale, int ListChrome,
                      const QSize& Available) {
  const int Columns = std::accumulate(Widths.begin(), Widths.end(), 0);
  const QSize Wanted(std::max(Ceil(GivenWindowSize.width() * Scale), Columns + ListChrome),
                     Ceil(GivenWindowSize.height() * Scale));
  return Wanted.boundedTo(Available);
}
