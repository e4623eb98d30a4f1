// Checks the integer conversion against a plain reading of its grammar: leading blanks, then
// a signed decimal number within 32 bits, or a hex prefix with digits that fit 32 bits;
// anything else is refused and leaves the value alone. Accepted numbers read back the same
// from their decimal text, and the datagram parser takes the same number as its priority.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "IntConversion.h"
#include "SyslogUtils.h"

namespace {

bool IsDecimal(char C) { return C >= '0' && C <= '9'; }

int HexValue(char C) {
  if (IsDecimal(C)) return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Digits in Base, saturated just above Limit so long inputs cannot overflow.
std::optional<uint64_t> ReadDigits(std::string_view Digits, int Base, uint64_t Limit) {
  if (Digits.empty()) return std::nullopt;
  uint64_t Result = 0;
  for (const char C : Digits) {
    const int D = Base == 10 ? (IsDecimal(C) ? C - '0' : -1) : HexValue(C);
    if (D < 0) return std::nullopt;
    Result = Result * static_cast<uint64_t>(Base) + static_cast<uint64_t>(D);
    if (Result > Limit) Result = Limit + 1;
  }
  return Result;
}

// What the grammar gives for Text: nullopt when it must be refused.
std::optional<int32_t> Expected(std::string_view Text) {
  while (Text.starts_with(' ')) Text.remove_prefix(1);
  for (const std::string_view Prefix : {"0x", "0X", "$", "x", "X"}) {
    if (Text.starts_with(Prefix)) {
      const auto Bits = ReadDigits(Text.substr(Prefix.size()), 16, UINT32_MAX);
      if (!Bits || *Bits > UINT32_MAX) return std::nullopt;
      return static_cast<int32_t>(static_cast<uint32_t>(*Bits));
    }
  }
  const bool Minus = Text.starts_with('-');
  if (Minus || Text.starts_with('+')) Text.remove_prefix(1);
  const uint64_t Limit = Minus ? uint64_t{1} << 31 : INT32_MAX;
  const auto Magnitude = ReadDigits(Text, 10, Limit);
  if (!Magnitude || *Magnitude > Limit) return std::nullopt;
  return static_cast<int32_t>(Minus ? -static_cast<int64_t>(*Magnitude)
                                    : static_cast<int64_t>(*Magnitude));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  constexpr int32_t Untouched = 0x5EED;
  int32_t Value = Untouched;
  const bool Accepted = TryStrToInt(Text, Value);
  const std::optional<int32_t> Want = Expected(Text);

  FUZZ_CHECK(Accepted == Want.has_value());
  if (!Accepted) {
    FUZZ_CHECK(Value == Untouched);
  } else {
    FUZZ_CHECK(Value == *Want);
    const std::string Decimal = std::to_string(Value);
    int32_t Again = 0;
    FUZZ_CHECK(TryStrToInt(Decimal, Again) && Again == Value);
  }

  // The priority between < and > is read with the same conversion; only its low 16 bits count.
  if (Text.find('>') == std::string_view::npos) {
    const TSyslogMessage Message = ParseSyslogMessage("<" + std::string(Text) + ">", 0);
    if (Accepted) {
      const auto Bits = static_cast<uint16_t>(Value);
      FUZZ_CHECK(Message.Facility == Bits >> 3 && Message.Severity == (Bits & 7));
    } else {
      FUZZ_CHECK(Message.Facility == -1 && Message.Severity == -1);
    }
  }
  return 0;
}
