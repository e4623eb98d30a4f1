/*
 * Checks TryStrToInt against a table of texts, each paired with the number it must yield or with
 * no number at all. One parameterised test runs once per row: it presets the output variable,
 * converts, then compares both the returned flag and the variable. The row names label the
 * generated tests and, through operator<<, the failure messages.
 */
#include "IntConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

struct TConversionCase {
  const char* Name;
  std::string Text;
  std::optional<int32_t> Expected;  // nullopt: the text does not convert
};

std::ostream& operator<<(std::ostream& Out, const TConversionCase& Case) {
  return Out << Case.Name;
}

class TryStrToIntTest : public testing::TestWithParam<TConversionCase> {};

TEST_P(TryStrToIntTest, ConvertsOrRejects) {
  const TConversionCase& Case = GetParam();
  // No row expects 4711, so a write by a failed conversion, even of 0, shows up.
  constexpr int32_t kUntouched = 4711;
  int32_t Value = kUntouched;
  const bool Converted = TryStrToInt(Case.Text, Value);
  // Asks whether a number is present, not whether it is nonzero: the row for "0" holds 0 and takes
  // this branch.
  if (Case.Expected) {
    EXPECT_TRUE(Converted);
    EXPECT_EQ(Value, *Case.Expected);
  } else {
    EXPECT_FALSE(Converted);
    EXPECT_EQ(Value, kUntouched) << "a failed conversion must leave the value alone";
  }
}

// Blanks may stand only in front, before the sign or the hex prefix. Decimal text is held to the
// signed range while hex digits fill a 32-bit pattern, so 2147483648 is rejected but $80000000
// gives INT32_MIN. The NUL row passes its length because a plain literal would end at the NUL.
const TConversionCase kConversionCases[] = {
    {"Zero", "0", 0},
    {"Decimal", "13", 13},
    {"LeadingZeroStaysDecimal", "013", 13},
    {"OnlyZeros", "000", 0},
    {"MinusZero", "-0", 0},
    {"Plus", "+34", 34},
    {"Minus", "-1", -1},
    {"LeadingBlanks", "   42", 42},
    {"LeadingBlanksBeforeSign", "  -5", -5},
    {"LeadingBlanksBeforeHex", "  $22", 34},
    {"Max", "2147483647", INT32_MAX},
    {"Min", "-2147483648", INT32_MIN},
    {"MaxWithLeadingZeros", "00000000002147483647", INT32_MAX},
    {"AboveMax", "2147483648", std::nullopt},
    {"BelowMin", "-2147483649", std::nullopt},
    {"FarAboveMax", "99999999999999999999", std::nullopt},
    {"Empty", "", std::nullopt},
    {"OnlyBlanks", "   ", std::nullopt},
    {"LonePlus", "+", std::nullopt},
    {"LoneMinus", "-", std::nullopt},
    {"BlankAfterSign", "+ 34", std::nullopt},
    {"TwoSigns", "+-1", std::nullopt},
    {"TwoMinus", "--1", std::nullopt},
    {"TabBefore", "\t13", std::nullopt},
    {"LineFeedBefore", "\n13", std::nullopt},
    {"TrailingBlank", "13 ", std::nullopt},
    {"TrailingLetter", "1x", std::nullopt},
    {"BlankInside", "1 2", std::nullopt},
    {"EmbeddedNul", std::string("1\0", 2), std::nullopt},
    {"HighByte", "\xB9", std::nullopt},
    {"DollarHex", "$22", 34},
    {"SmallXHex", "x22", 34},
    {"CapitalXHex", "X22", 34},
    {"ZeroSmallXHex", "0x22", 34},
    {"ZeroCapitalXHex", "0X22", 34},
    {"HexMixedCaseDigits", "$aBcD", 0xABCD},
    {"HexAllBitsIsMinusOne", "$FFFFFFFF", -1},
    {"HexTopBitIsMin", "$80000000", INT32_MIN},
    {"HexLeadingZerosDoNotCount", "$000000000FF", 255},
    {"HexAbove32Bits", "$100000000", std::nullopt},
    {"DollarWithoutDigits", "$", std::nullopt},
    {"ZeroXWithoutDigits", "0x", std::nullopt},
    {"XWithoutDigits", "x", std::nullopt},
    {"SignBeforeHex", "-0x22", std::nullopt},
    {"PlusBeforeDollar", "+$22", std::nullopt},
    {"SignAfterPrefix", "$-1", std::nullopt},
    {"PlusAfterPrefix", "0x+1", std::nullopt},
    {"BlankAfterPrefix", "$ 1", std::nullopt},
    {"TwoPrefixes", "$0x1", std::nullopt},
    {"DoubleZeroBeforeX", "00x22", std::nullopt},
    {"NonHexDigit", "$1G", std::nullopt},
    {"TrailingBlankAfterHex", "$22 ", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Grammar, TryStrToIntTest, testing::ValuesIn(kConversionCases),
                         [](const testing::TestParamInfo<TConversionCase>& Info) {
                           // Becomes the last part of the test's name, so it must be unique in the
                           // table and made of letters, digits or underscores.
                           return std::string(Info.param.Name);
                         });

}  // namespace
