// Reads back a log file written during one run and tells what arrived: how many of the
// run's datagrams, whether any came twice or out of order, and how many lines were not ours.
#pragma once

#include <cstdint>
#include <string>

struct TLogCheck {
  uint64_t Logged = 0;      // distinct datagrams of the run
  uint64_t Duplicates = 0;  // lines repeating a datagram already seen
  uint64_t OutOfOrder = 0;  // lines whose number is below one seen before
  uint64_t Foreign = 0;     // lines of other runs or of nobody's making
  uint64_t LastSeq = 0;     // number of the last datagram of the run in the file
  bool Ok() const { return Duplicates == 0 && OutOfOrder == 0 && Foreign == 0; }
};

// Checks the lines from byte Offset on; Sent bounds the datagram numbers of the run.
TLogCheck CheckLog(const std::string& Path, uint64_t Offset, uint32_t RunId, uint64_t Sent);
