#include "ReceiveTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Pins the time zone to UTC and LC_TIME to a known locale for one test, and puts both back.
class FormatReceiveTimeTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* Tz = std::getenv("TZ")) SavedTz = Tz;
    SetTz("UTC0");
    SavedLocale = std::setlocale(LC_TIME, nullptr);
    std::setlocale(LC_TIME, "C");
  }

  void TearDown() override {
    std::setlocale(LC_TIME, SavedLocale.c_str());
    SetTz(SavedTz ? SavedTz->c_str() : nullptr);
  }

 private:
  static void SetTz(const char* Value) {
#ifdef _WIN32
    _putenv_s("TZ", Value ? Value : "");
    _tzset();
#else
    if (Value) {
      setenv("TZ", Value, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
#endif
  }

  std::optional<std::string> SavedTz;
  std::string SavedLocale;
};

TEST_F(FormatReceiveTimeTest, FormatsMonthDayAndTwoDigitTime) {
  const struct {
    std::time_t Time;
    const char* Expected;
  } kCases[] = {
      {0, "Jan 1 00:00:00"},            // 1970-01-01, single-digit day
      {984726489, "Mar 16 07:08:09"},   // 2001-03-16, two-digit day, padded time
      {1703548799, "Dec 25 23:59:59"},  // 2023-12-25, last second of a day
      {951782400, "Feb 29 00:00:00"},   // 2000-02-29, leap day
  };
  for (const auto& Case : kCases) {
#ifdef _WIN32
    // The month name is the user's; the rest has the same shape everywhere.
    const std::string Expected = Case.Expected;
    const std::string Actual = FormatReceiveTime(Case.Time);
    EXPECT_TRUE(Actual.ends_with(Expected.substr(Expected.find(' ')))) << Actual;
#else
    EXPECT_EQ(FormatReceiveTime(Case.Time), Case.Expected) << "time " << Case.Time;
#endif
  }
}

#ifndef _WIN32
TEST_F(FormatReceiveTimeTest, FollowsTheMonthNamesOfLcTime) {
  // scripts/install-deps.sh generates the locale: without it the month names are never checked.
  ASSERT_TRUE(std::setlocale(LC_TIME, "de_DE.UTF-8") || std::setlocale(LC_TIME, "de_DE.utf8"))
      << "the locale de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
  EXPECT_EQ(FormatReceiveTime(971302455), "Okt 11 22:14:15");  // 2000-10-11
}
#endif

}  // namespace
