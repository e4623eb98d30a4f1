#include "ReceiveTime.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <array>
#include <string_view>

namespace {

// Values here come from a broken-down time (0..60), so at most two digits.
void AppendTwoDigits(std::string& Out, int Value) {
  Out += static_cast<char>('0' + Value / 10 % 10);
  Out += static_cast<char>('0' + Value % 10);
}

void AppendDay(std::string& Out, int Day) {
  if (Day >= 10) Out += static_cast<char>('0' + Day / 10 % 10);
  Out += static_cast<char>('0' + Day % 10);
}

#ifdef _WIN32

bool ToLocalTime(std::time_t Time, std::tm& Local) { return localtime_s(&Local, &Time) == 0; }

// The user's abbreviated month name, in UTF-8 like all text inside the program.
std::string_view MonthName(const std::tm& Local, std::array<char, 80>& Buffer) {
  std::array<wchar_t, 80> Wide{};
  const int Length = GetLocaleInfoW(LOCALE_USER_DEFAULT,
                                    static_cast<LCTYPE>(LOCALE_SABBREVMONTHNAME1 + Local.tm_mon),
                                    Wide.data(), static_cast<int>(Wide.size()));
  if (Length <= 1) return {};
  // Into the caller's buffer: this runs for every datagram and allocates nothing.
  const int Size = WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Length - 1, Buffer.data(),
                                       static_cast<int>(Buffer.size()), nullptr, nullptr);
  return std::string_view(Buffer.data(), Size > 0 ? static_cast<size_t>(Size) : 0);
}

// The user's regional settings may name another time separator than ':'; one ASCII
// character counts.
char TimeSeparator() {
  std::array<wchar_t, 8> Buffer{};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, Buffer.data(),
                     static_cast<int>(Buffer.size())) > 1 &&
      Buffer[0] > 0 && Buffer[0] < 0x80) {
    return static_cast<char>(Buffer[0]);
  }
  return ':';
}

#else

bool ToLocalTime(std::time_t Time, std::tm& Local) { return localtime_r(&Time, &Local) != nullptr; }

// The abbreviated month name of the C library's current LC_TIME locale.
std::string_view MonthName(const std::tm& Local, std::array<char, 80>& Buffer) {
  const size_t Length = std::strftime(Buffer.data(), Buffer.size(), "%b", &Local);
  return std::string_view(Buffer.data(), Length);
}

char TimeSeparator() { return ':'; }

#endif

}  // namespace

std::string FormatReceiveTime(std::time_t Time) {
  std::tm Local{};
  if (!ToLocalTime(Time, Local)) return {};  // only for times beyond the calendar's range

  std::array<char, 80> MonthBuffer{};
  const std::string_view Month = MonthName(Local, MonthBuffer);
  const char Separator = TimeSeparator();

  std::string Result;
  Result.reserve(Month.size() + 12);
  Result.append(Month);
  Result += ' ';
  AppendDay(Result, Local.tm_mday);
  Result += ' ';
  AppendTwoDigits(Result, Local.tm_hour);
  Result += Separator;
  AppendTwoDigits(Result, Local.tm_min);
  Result += Separator;
  AppendTwoDigits(Result, Local.tm_sec);
  return Result;
}
