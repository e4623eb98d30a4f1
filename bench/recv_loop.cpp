// quillmere-recv-loop: the ceiling of any collector that keeps the program's log file rule,
// on Linux and on Windows. One thread in a plain blocking receive loop on the collector's own
// socket (made, bound and read as the collector does), appending each datagram through the
// program's own log file code, which opens, appends and closes the file per datagram; or,
// with --kept-open, writing each datagram and CR LF to a file kept open, one write each (the
// floor of any collector that writes what it receives). It runs until it is ended and is
// measured from outside, as the programs are (quillmere-external-bench).
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "LogFile.h"
#include "SyslogServer.h"
#include "UDPLib.h"

int main(int Argc, char** Argv) {
  const bool KeptOpen = Argc == 4 && std::strcmp(Argv[1], "--kept-open") == 0;
  if (Argc != 3 && !KeptOpen) {
    std::fprintf(stderr, "usage: quillmere-recv-loop [--kept-open] PORT LOG-FILE\n");
    return 2;
  }
  const std::string LogFile = Argv[Argc - 1];
  TUDPSocket Socket;
  try {
    Socket.CreateSocket();
    Socket.Bind(std::stoi(Argv[Argc - 2]));
  } catch (const std::exception& E) {
    std::fprintf(stderr, "quillmere-recv-loop: %s\n", E.what());
    return 1;
  }
  // Never closed: the loop ends with the process.
  std::FILE* const Kept = KeptOpen ? std::fopen(LogFile.c_str(), "ab") : nullptr;
  if (KeptOpen && !Kept) {
    std::perror("quillmere-recv-loop");
    return 1;
  }
  std::vector<char> Buffer(TSyslogServer::BufferSize + 2);
  for (;;) {
    TSockAddrIn From;
    const int32_t Got = Socket.ReceiveFrom(Buffer.data(), TSyslogServer::BufferSize, From);
    if (Got < 0) return 1;
    const auto Size = static_cast<size_t>(Got);
    if (Kept) {
      Buffer[Size] = '\r';
      Buffer[Size + 1] = '\n';
      // The stream's buffer holds the line; the flush is its one write.
      if (std::fwrite(Buffer.data(), 1, Size + 2, Kept) != Size + 2 || std::fflush(Kept) != 0)
        return 1;
      continue;
    }
    try {
      AppendLogLine(LogFile, std::string_view(Buffer.data(), Size));
    } catch (const EInOutError& E) {
      std::fprintf(stderr, "quillmere-recv-loop: %s\n", E.what());
      return 1;
    }
  }
}
