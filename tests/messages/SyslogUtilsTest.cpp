/*
 * Checks how a raw syslog datagram is split into priority, date, host and text, and how the
 * numeric facility and severity are turned into names. A table drives the field-by-field test with
 * a fixed receive time, which stands in as the date when the datagram has no time stamp of its
 * own. A second test cuts awkward inputs at every length and checks only properties that must hold
 * for whatever comes in. The remaining tests cover the month check that decides whether a time
 * stamp is present.
 */
#include "SyslogUtils.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "ReceiveTime.h"

namespace {

// 2001-09-09 01:46:40 UTC; any fixed moment far from "now" shows that the given time is used.
constexpr std::time_t kReceiveTime = 1000000000;
// An empty optional rather than an empty string marks these rows, because the parser can also
// return odd dates of its own, such as two blanks, and those must be compared literally.
const std::optional<std::string> kReceiveTimeDate = std::nullopt;

struct TParseCase {
  const char* Name;
  std::string Input;
  int16_t Facility;
  int16_t Severity;
  std::optional<std::string> Date;  // kReceiveTimeDate: the formatted receive time
  std::string Host;
  std::string Text;
};

std::ostream& operator<<(std::ostream& Out, const TParseCase& Case) { return Out << Case.Name; }

class ParseSyslogMessageTest : public testing::TestWithParam<TParseCase> {};

TEST_P(ParseSyslogMessageTest, SplitsIntoFields) {
  const TParseCase& Case = GetParam();
  const TSyslogMessage Message = ParseSyslogMessage(Case.Input, kReceiveTime);
  // The priority's low 16 bits are split by eight: the quotient is the facility, the remainder the
  // severity. <34> gives 4 and 2; <70000> keeps 4464 and gives 558 and 0; <-1> keeps 65535 and
  // gives 8191 and 7. A priority that does not convert gives -1 for both.
  EXPECT_EQ(Message.Facility, Case.Facility);
  EXPECT_EQ(Message.Severity, Case.Severity);
  // Formatted at run time instead of being written into the table, because the result depends on
  // the time zone and locale of the machine running the test.
  EXPECT_EQ(Message.Date, Case.Date ? *Case.Date : FormatReceiveTime(kReceiveTime));
  EXPECT_EQ(Message.Host, Case.Host);
  EXPECT_EQ(Message.Text, Case.Text);
}

// Once the text passes the month check, three pieces are cut off at blanks and joined by single
// blanks as the date, and a fourth becomes the host. A piece with no blank after it stays in the
// text and counts as empty, so "<13>a" yields a date of two blanks and the text "a". Rows with a
// NUL pass an explicit length, since a literal would end there. "\xA0" is split from "11" because
// a hex escape would swallow the digits that follow.
const TParseCase kParseCases[] = {
    {"Rfc3164Example", "<34>Oct 11 22:14:15 mymachine su: 'su root' failed for guest on /dev/pts/8",
     4, 2, "Oct 11 22:14:15", "mymachine", "su: 'su root' failed for guest on /dev/pts/8"},
    {"TwoBlanksBeforeDayBecomeOne", "<13>Feb  5 17:32:18 10.0.0.99 Use the BFG!", 1, 5,
     "Feb 5 17:32:18", "10.0.0.99", "Use the BFG!"},
    {"ControlCharactersAfterTokenAreSkipped", "<13>Oct 11 \t\r\n22:14:15 gw m", 1, 5,
     "Oct 11 22:14:15", "gw", "m"},
    {"NoPriority", "Hello", -1, -1, kReceiveTimeDate, "", "Hello"},
    {"Empty", "", -1, -1, kReceiveTimeDate, "", ""},
    {"EmptyPriority", "<>", -1, -1, kReceiveTimeDate, "", ""},
    {"EmptyPriorityParsedOn", "<>Oct 11 22:14:15 h m", -1, -1, "Oct 11 22:14:15", "h", "m"},
    {"LetterPriorityRemoved", "<abc>rest", -1, -1, kReceiveTimeDate, "", "rest"},
    {"NoClosingBracketKeepsAll", "<13", -1, -1, kReceiveTimeDate, "", "<13"},
    {"NoClosingBracketBeforeMonth", "<13 Oct 11 22:14:15 h m", -1, -1, kReceiveTimeDate, "",
     "<13 Oct 11 22:14:15 h m"},
    {"SecondOpeningBracketFails", "<<13>x", -1, -1, kReceiveTimeDate, "", "x"},
    {"FirstClosingBracketEndsPriority", "<13>>x", 1, 5, kReceiveTimeDate, "", ">x"},
    {"MinusOneIsAllBits", "<-1>x", 8191, 7, kReceiveTimeDate, "", "x"},
    {"OnlyLow16BitsCount", "<70000>x", 558, 0, kReceiveTimeDate, "", "x"},
    {"FacilityAbove23", "<200>x", 25, 0, kReceiveTimeDate, "", "x"},
    {"LeadingBlankInPriority", "< 13>x", 1, 5, kReceiveTimeDate, "", "x"},
    {"TrailingBlankInPriorityFails", "<13 >x", -1, -1, kReceiveTimeDate, "", "x"},
    {"TabInPriorityFails", "<\t13>x", -1, -1, kReceiveTimeDate, "", "x"},
    {"PlusPriority", "<+34>x", 4, 2, kReceiveTimeDate, "", "x"},
    {"PlusBlankPriorityFails", "<+ 34>x", -1, -1, kReceiveTimeDate, "", "x"},
    {"NegativeHexPriorityFails", "<-0x22>x", -1, -1, kReceiveTimeDate, "", "x"},
    {"LeadingZeroNotOctal", "<013>x", 1, 5, kReceiveTimeDate, "", "x"},
    {"DollarHexPriority", "<$22>x", 4, 2, kReceiveTimeDate, "", "x"},
    {"ZeroXHexPriority", "<0X22>x", 4, 2, kReceiveTimeDate, "", "x"},
    {"XHexPriority", "<x1F>x", 3, 7, kReceiveTimeDate, "", "x"},
    {"HexPrefixWithoutDigitsFails", "<0x>x", -1, -1, kReceiveTimeDate, "", "x"},
    {"MaxPriority", "<2147483647>x", 8191, 7, kReceiveTimeDate, "", "x"},
    {"OutOfRangePriorityFails", "<2147483648>x", -1, -1, kReceiveTimeDate, "", "x"},
    {"HexAllBitsPriority", "<$FFFFFFFF>x", 8191, 7, kReceiveTimeDate, "", "x"},
    {"HexAbove32BitsFails", "<$100000000>x", -1, -1, kReceiveTimeDate, "", "x"},
    {"BlankAfterPriorityMeansNoTimeStamp", "<13> Oct 11 22:14:15 gw link down", 1, 5,
     kReceiveTimeDate, "", " Oct 11 22:14:15 gw link down"},
    {"NothingAfterTime", "<13>Oct 11 22:14:15", 1, 5, "Oct 11 ", "", "22:14:15"},
    {"NoBlankAfterHost", "<13>Oct 11 22:14:15 gw", 1, 5, "Oct 11 22:14:15", "", "gw"},
    {"SecondBlankAfterHostKept", "<13>Oct 11 22:14:15 gw  link down", 1, 5, "Oct 11 22:14:15", "gw",
     " link down"},
    {"TrailingLineFeedKept", "<13>Oct 11 22:14:15 gw link down\n", 1, 5, "Oct 11 22:14:15", "gw",
     "link down\n"},
    {"TabIsPartOfToken", "<13>Oct 11\t22:14:15 gw x", 1, 5, "Oct 11\t22:14:15 gw", "", "x"},
    {"ControlCharactersInTextPassThrough", "<13>Oct 11 22:14:15 h one\r\ntwo\tthree\n", 1, 5,
     "Oct 11 22:14:15", "h", "one\r\ntwo\tthree\n"},
    {"CapitalMonthKeepsItsLetters", "<34>OCT 11 22:14:15 h m", 4, 2, "OCT 11 22:14:15", "h", "m"},
    {"ForeignMonthIsNoTimeStamp", "<34>Okt 11 22:14:15 h m", 4, 2, kReceiveTimeDate, "",
     "Okt 11 22:14:15 h m"},
    {"WordStartingWithMonth", "janitor cleaned up", -1, -1, "janitor cleaned ", "", "up"},
    {"MonthWordWithoutBlank", "Mayday", -1, -1, "  ", "", "Mayday"},
    {"SingleLetterA", "<13>a", 1, 5, "  ", "", "a"},
    {"PieceAcrossMonthNames", "<13>an. x", 1, 5, "an.  ", "", "x"},
    {"HighBytesPassThrough",
     "<13>Oct 11 22:14:15 h\xE9"
     "te caf\xE9 \x80\xFF",
     1, 5, "Oct 11 22:14:15",
     "h\xE9"
     "te",
     "caf\xE9 \x80\xFF"},
    // 0xA0 is a character of the code page (code 160), not a control character to skip.
    {"HighByteAfterBlankNotSkipped",
     "<13>Oct \xA0"
     "11 22:14:15 h m",
     1, 5,
     "Oct \xA0"
     "11 22:14:15",
     "h", "m"},
    {"HighByteCannotStartMonth", "<13>\xC1pr 11 22:14:15 h m", 1, 5, kReceiveTimeDate, "",
     "\xC1pr 11 22:14:15 h m"},
    {"NulIsAnOrdinaryByte", std::string("<13>Oct 11 22:14:15 h a\0b", 25), 1, 5, "Oct 11 22:14:15",
     "h", std::string("a\0b", 3)},
    {"NulInsidePriorityFails", std::string("<1\0003>x", 6), -1, -1, kReceiveTimeDate, "", "x"},
};

INSTANTIATE_TEST_SUITE_P(Datagrams, ParseSyslogMessageTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<TParseCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// Every prefix of these inputs ends somewhere awkward: inside the priority, in a prefix of a
// month name, right after a blank. Whatever is cut, the parser stays inside the text and the
// message is a tail of it.
TEST(ParseSyslogMessage, EveryPrefixStaysInsideTheText) {
  const std::string_view Inputs[] = {
      "<34>Oct 11 22:14:15 mymachine su: failed\r\n",
      "< $FFFFFFFF>Dec  1 \t00:00:00 \xFFhost  text\xA0",
      "<<>>jan feb mar apr may",
  };
  for (const std::string_view Input : Inputs) {
    // The bound is inclusive, so the empty text and the complete input are both parsed.
    for (size_t Length = 0; Length <= Input.size(); ++Length) {
      const std::string_view Prefix = Input.substr(0, Length);
      // The copy is needed because a cut view has no terminator at its end.
      SCOPED_TRACE(std::string(Prefix));
      const TSyslogMessage Message = ParseSyslogMessage(Prefix, kReceiveTime);
      // An empty message text passes too, as every string ends with the empty one.
      EXPECT_TRUE(Prefix.ends_with(Message.Text));
      EXPECT_GE(Message.Facility, -1);
      // 8191 is 65535 / 8, the largest facility that 16 bits of priority can give.
      EXPECT_LE(Message.Facility, 8191);
      EXPECT_GE(Message.Severity, -1);
      EXPECT_LE(Message.Severity, 7);
      // Facility and severity come from one conversion, so either both are known or neither is.
      EXPECT_EQ(Message.Facility == -1, Message.Severity == -1);
    }
  }
}

// Values from 0 to 23 have names and -1 means no priority. Others come back as plain digits, which
// matters because the parser lets facilities up to 8191 through.
TEST(FacilityToStr, NamesEveryValueClass) {
  const struct {
    int16_t Facility;
    const char* Name;
  } kCases[] = {
      {0, "Kernel"},
      {1, "UserLevel"},
      {2, "MailSystem"},
      {3, "System"},
      {4, "Security"},
      {5, "Syslogd"},
      {6, "Printer"},
      {7, "News"},
      {8, "UUCP"},
      {9, "Clock"},
      {10, "Authorization"},
      {11, "FTP"},
      {12, "NTP"},
      {13, "LogAudit"},
      {14, "LogAlert"},
      {15, "Time"},
      {16, "Local0"},
      {17, "Local1"},
      {18, "Local2"},
      {19, "Local3"},
      {20, "Local4"},
      {21, "Local5"},
      {22, "Local6"},
      {23, "Local7"},
      {-1, "None"},
      {24, "24"},
      {558, "558"},
      {8191, "8191"},
      {-2, "-2"},
      {INT16_MIN, "-32768"},
      {INT16_MAX, "32767"},
  };
  for (const auto& Case : kCases) {
    EXPECT_EQ(FacilityToStr(Case.Facility), Case.Name) << "facility " << Case.Facility;
  }
}

// Unlike a facility, a severity without a name is wrapped, so 8 reads "Unknown(8)" and not "8".
TEST(SeverityToStr, NamesEveryValueClass) {
  const struct {
    int16_t Severity;
    const char* Name;
  } kCases[] = {
      {0, "Emergency"},
      {1, "Alert"},
      {2, "Critical"},
      {3, "Error"},
      {4, "Warning"},
      {5, "Notice"},
      {6, "Info"},
      {7, "Debug"},
      {-1, "None"},
      {8, "Unknown(8)"},
      {-2, "Unknown(-2)"},
      {INT16_MIN, "Unknown(-32768)"},
      {INT16_MAX, "Unknown(32767)"},
  };
  for (const auto& Case : kCases) {
    EXPECT_EQ(SeverityToStr(Case.Severity), Case.Name) << "severity " << Case.Severity;
  }
}

// Up to three leading characters, with ASCII case ignored, are looked up inside the month names
// joined by dots. That is why "an." and "n.f" match across the borders of jan, feb and so on, why
// a lone "a" matches, and why "Mayday" passes on "may". The empty text must be refused separately,
// since it would be found in any string. "\xC1" is 'A' with the top bit set and must not be folded
// to 'a'.
TEST(StartsWithMonth, IsASubstringTestOnTheFirstThreeCharacters) {
  const struct {
    std::string Text;
    bool Expected;
  } kCases[] = {
      {"Jan 1", true}, {"dec", true},     {"OCT", true},
      {"sEp", true},   {"Mayday", true},  {"an.", true},
      {"n.f", true},   {"a", true},       {"ja", true},
      {".", true},     {"", false},       {"Okt", false},
      {"Dez", false},  {"Ja ", false},    {" Jan", false},
      {"jam", false},  {"\xC1pr", false}, {std::string("\0an", 3), false},
  };
  for (const auto& Case : kCases) {
    EXPECT_EQ(StartsWithMonth(Case.Text), Case.Expected) << '"' << Case.Text << '"';
  }
}

}  // namespace
