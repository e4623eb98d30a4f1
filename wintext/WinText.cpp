/*
 * Converts text between UTF-8 and UTF-16, with one call to measure the result and a second to fill
 * a string of that size; empty, oversized or unmeasurable input gives an empty string.
 */
#include "WinText.h"

#include <windows.h>

#include <limits>

namespace {

// The conversion calls count in int; longer texts than that never reach them here.
bool Fits(size_t Size) { return Size <= static_cast<size_t>(std::numeric_limits<int>::max() / 4); }

}  // namespace

std::wstring WidenUtf8(std::string_view Utf8) {
  if (Utf8.empty() || !Fits(Utf8.size())) return {};
  const int Size = static_cast<int>(Utf8.size());
  // The explicit size means the view needs no terminator and none is counted in Length.
  const int Length = ::MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), Size, nullptr, 0);
  if (Length <= 0) return {};
  std::wstring Wide(static_cast<size_t>(Length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), Size, Wide.data(), Length);
  return Wide;
}

std::string NarrowToUtf8(std::wstring_view Wide) {
  if (Wide.empty() || !Fits(Wide.size())) return {};
  const int Size = static_cast<int>(Wide.size());
  // A UTF-16 unit takes at most 3 bytes, so even 536870911 units give 1610612733, which still fits
  // an int.
  const int Length =
      ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Size, nullptr, 0, nullptr, nullptr);
  if (Length <= 0) return {};
  std::string Utf8(static_cast<size_t>(Length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), Size, Utf8.data(), Length, nullptr, nullptr);
  return Utf8;
}
