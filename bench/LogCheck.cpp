/*
 * Reads a log from a byte offset and sorts each line into foreign, repeated or new, one bit per
 * datagram sent telling the last two apart.
 */
#include "LogCheck.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "LoadGen.h"

TLogCheck CheckLog(const std::string& Path, uint64_t Offset, uint32_t RunId, uint64_t Sent) {
  TLogCheck Check;
  std::ifstream In(Path, std::ios::binary);
  In.seekg(static_cast<std::streamoff>(Offset));
  std::vector<bool> Seen(Sent, false);
  bool Any = false;
  // Line by line, so that checking a large file does not raise the peak memory measured.
  std::string Line;
  while (std::getline(In, Line)) {
    uint32_t Run = 0;
    uint64_t Seq = 0;
    if (!ParseDatagram(Line, Run, Seq) || Run != RunId || Seq >= Sent) {
      ++Check.Foreign;
      continue;
    }
    if (Seen[Seq]) {
      ++Check.Duplicates;
      continue;
    }
    Seen[Seq] = true;
    // LastSeq is the highest number so far: 0, 3, 1, 2 counts two out of order, the 1 and the 2.
    if (Any && Seq < Check.LastSeq) ++Check.OutOfOrder;
    Check.LastSeq = Any ? std::max(Check.LastSeq, Seq) : Seq;
    Any = true;
    ++Check.Logged;
  }
  return Check;
}
