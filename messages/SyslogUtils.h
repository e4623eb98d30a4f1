// Turns the text of one received syslog datagram into the fields one list row shows,
// and names facility and severity numbers. Pure functions: bytes in, fields out.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

struct TSyslogMessage {
  int16_t Facility = -1;  // 0..8191, or -1 without a usable priority
  int16_t Severity = -1;  // 0..7, or -1 without a usable priority
  std::string Date;       // time stamp from the datagram, or the receive time
  std::string Host;
  std::string Text;
};

// Lenient: never fails. ReceiveTime is used for Date when the datagram carries no time stamp.
// Bytes are kept as they are (no character-set conversion).
TSyslogMessage ParseSyslogMessage(std::string_view Text, std::time_t ReceiveTime);

std::string FacilityToStr(int16_t Facility);
std::string SeverityToStr(int16_t Severity);

// The parser's time-stamp test: the first three characters, lower-cased, occur inside
// "jan.feb.mar.apr.may.jun.jul.aug.sep.oct.nov.dec".
bool StartsWithMonth(std::string_view S);
