// Text-to-integer conversion shared by the datagram parser (priority number) and the numeric
// edit field. One grammar for both, so a number the field shows reads back the same everywhere.
#pragma once

#include <cstdint>
#include <string_view>

// Accepts leading blanks (code 32 only), then either an optional "+" or "-" directly followed by
// decimal digits within the signed 32-bit range (a leading 0 stays decimal), or, without a sign,
// "$", "x", "X", "0x" or "0X" followed by hexadecimal digits whose value fits 32 bits; those bits
// are read as signed ("$FFFFFFFF" is -1). Nothing may follow the last digit.
// Returns false and leaves Value unchanged when Text does not have this form, so a caller that
// wants a fallback value sets it first.
bool TryStrToInt(std::string_view Text, int32_t& Value);
