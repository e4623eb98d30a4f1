#include "IntConversion.h"

#include <charconv>
#include <system_error>

namespace {

bool IsDecimalDigit(char C) { return C >= '0' && C <= '9'; }

bool IsHexDigit(char C) {
  return IsDecimalDigit(C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

// Length of a hexadecimal prefix at the start of Text, 0 when there is none.
size_t HexPrefixLength(std::string_view Text) {
  if (Text.starts_with('$') || Text.starts_with('x') || Text.starts_with('X')) return 1;
  if (Text.starts_with("0x") || Text.starts_with("0X")) return 2;
  return 0;
}

// from_chars does the digit work and the range check; the checks before it keep it from
// accepting what our grammar does not (a sign after "+", a sign after a hex prefix).
template <typename T>
bool ParseWhole(std::string_view Digits, int Base, T& Result) {
  const char* const End = Digits.data() + Digits.size();
  const auto [Ptr, Error] = std::from_chars(Digits.data(), End, Result, Base);
  return Error == std::errc{} && Ptr == End;
}

}  // namespace

bool TryStrToInt(std::string_view Text, int32_t& Value) {
  const size_t FirstNonBlank = Text.find_first_not_of(' ');
  if (FirstNonBlank == std::string_view::npos) return false;
  Text.remove_prefix(FirstNonBlank);

  if (const size_t Prefix = HexPrefixLength(Text); Prefix != 0) {
    const std::string_view Digits = Text.substr(Prefix);
    uint32_t Bits = 0;
    if (Digits.empty() || !IsHexDigit(Digits.front()) || !ParseWhole(Digits, 16, Bits)) {
      return false;
    }
    Value = static_cast<int32_t>(Bits);  // two's complement: $FFFFFFFF is -1
    return true;
  }

  // "-" goes to from_chars with the digits so that -2147483648 stays in range; "+" does not,
  // as from_chars does not know it.
  std::string_view Number = Text;
  size_t MinusLength = 0;
  if (Number.starts_with('+')) {
    Number.remove_prefix(1);
  } else if (Number.starts_with('-')) {
    MinusLength = 1;
  }
  if (Number.size() <= MinusLength || !IsDecimalDigit(Number[MinusLength])) return false;
  int32_t Result = 0;
  if (!ParseWhole(Number, 10, Result)) return false;
  Value = Result;
  return true;
}
