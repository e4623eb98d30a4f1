#include "SyslogUtils.h"

#include <array>

#include "IntConversion.h"
#include "ReceiveTime.h"

namespace {

constexpr std::string_view kMonthNames = "jan.feb.mar.apr.may.jun.jul.aug.sep.oct.nov.dec";

// Takes the text before the first blank and removes it together with the blank. Without a
// blank the token is empty and S stays as it is.
std::string_view TakeToken(std::string_view& S) {
  const size_t Blank = S.find(' ');
  if (Blank == std::string_view::npos) return {};
  const std::string_view Token = S.substr(0, Blank);
  S.remove_prefix(Blank + 1);
  return Token;
}

// Removes blanks and control characters. Bytes 0x80-0xFF are characters of the code page,
// hence the unsigned comparison.
void SkipBlanksAndControls(std::string_view& S) {
  size_t Count = 0;
  while (Count < S.size() && static_cast<unsigned char>(S[Count]) < 33) ++Count;
  S.remove_prefix(Count);
}

// Removes a leading "<number>" and returns the number, if it converts. "<" without ">" leaves
// S whole; a number that does not convert is removed all the same.
bool TakePriority(std::string_view& S, int32_t& Priority) {
  if (!S.starts_with('<')) return false;
  const size_t Close = S.find('>');
  if (Close == std::string_view::npos) return false;
  const std::string_view Number = S.substr(1, Close - 1);
  S.remove_prefix(Close + 1);
  return TryStrToInt(Number, Priority);
}

}  // namespace

TSyslogMessage ParseSyslogMessage(std::string_view Text, std::time_t ReceiveTime) {
  TSyslogMessage Message;
  std::string_view S = Text;

  if (int32_t Priority = 0; TakePriority(S, Priority)) {
    // Only the low 16 bits count: facility in the upper 13, severity in the lower 3.
    const auto Bits = static_cast<uint16_t>(Priority);
    Message.Facility = static_cast<int16_t>(Bits >> 3);
    Message.Severity = static_cast<int16_t>(Bits & 7);
  } else {
    Message.Facility = -1;
    Message.Severity = -1;
  }

  if (StartsWithMonth(S)) {
    std::array<std::string_view, 3> Tokens;
    for (std::string_view& Token : Tokens) {
      Token = TakeToken(S);
      SkipBlanksAndControls(S);
    }
    Message.Date.reserve(Tokens[0].size() + Tokens[1].size() + Tokens[2].size() + 2);
    Message.Date.append(Tokens[0]).append(1, ' ').append(Tokens[1]).append(1, ' ').append(
        Tokens[2]);
    Message.Host = TakeToken(S);
  } else {
    Message.Date = FormatReceiveTime(ReceiveTime);
  }

  Message.Text = S;
  return Message;
}

std::string FacilityToStr(int16_t Facility) {
  static constexpr std::array<std::string_view, 24> kNames = {
      "Kernel",  "UserLevel", "MailSystem", "System", "Security",      "Syslogd",
      "Printer", "News",      "UUCP",       "Clock",  "Authorization", "FTP",
      "NTP",     "LogAudit",  "LogAlert",   "Time",   "Local0",        "Local1",
      "Local2",  "Local3",    "Local4",     "Local5", "Local6",        "Local7"};
  if (Facility == -1) return "None";
  if (Facility >= 0 && static_cast<size_t>(Facility) < kNames.size()) {
    return std::string(kNames[static_cast<size_t>(Facility)]);
  }
  return std::to_string(Facility);
}

std::string SeverityToStr(int16_t Severity) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Info", "Debug"};
  if (Severity == -1) return "None";
  if (Severity >= 0 && static_cast<size_t>(Severity) < kNames.size()) {
    return std::string(kNames[static_cast<size_t>(Severity)]);
  }
  return "Unknown(" + std::to_string(Severity) + ")";
}

bool StartsWithMonth(std::string_view S) {
  const std::string_view Piece = S.substr(0, 3);
  if (Piece.empty()) return false;
  // ASCII only: the locale's idea of capitals must not decide what a month is.
  std::array<char, 3> Lower{};
  for (size_t I = 0; I < Piece.size(); ++I) {
    const char C = Piece[I];
    Lower[I] = (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
  }
  return kMonthNames.find(std::string_view(Lower.data(), Piece.size())) != std::string_view::npos;
}
