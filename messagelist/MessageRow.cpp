/*
 * Builds a row by parsing the datagram, moving the parsed strings and copying the sender.
 */
#include "MessageRow.h"

#include "SyslogUtils.h"

TMessageRow MakeMessageRow(const TArrival& Arrival) {
  TSyslogMessage Msg = ParseSyslogMessage(Arrival.Datagram, Arrival.Received);
  // "<34>" gives "Security.Critical" (34 >> 3 = 4, 34 & 7 = 2); without a number, "None.None".
  return {FacilityToStr(Msg.Facility) + "." + SeverityToStr(Msg.Severity), std::move(Msg.Date),
          Arrival.Sender, std::move(Msg.Host), std::move(Msg.Text)};
}
