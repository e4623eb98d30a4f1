// quillmere-recv-loop.exe: the ceiling on Windows of any collector that keeps the program's
// log file rule. One thread in a plain blocking receive loop on the collector's own socket
// (made, bound and read as the collector does), appending each datagram through the
// program's own log file code, which opens, appends and closes the file per datagram. It
// runs until it is ended, and is measured from outside, by its log file and its process, as
// Quillmere.exe is (quillmere-external-bench).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "LogFile.h"
#include "SyslogServer.h"
#include "UDPLib.h"

int main(int Argc, char** Argv) {
  if (Argc != 3) {
    std::fprintf(stderr, "usage: quillmere-recv-loop.exe PORT LOG-FILE\n");
    return 2;
  }
  TUDPSocket Socket;
  try {
    Socket.CreateSocket();
    Socket.Bind(std::stoi(Argv[1]));
  } catch (const EUDPSocketError& E) {
    std::fprintf(stderr, "quillmere-recv-loop: %s\n", E.what());
    return 1;
  }
  const std::string LogFile = Argv[2];
  std::vector<char> Buffer(TSyslogServer::BufferSize);
  for (;;) {
    TSockAddrIn From;
    const int32_t Got = Socket.ReceiveFrom(Buffer.data(), TSyslogServer::BufferSize, From);
    if (Got < 0) return 1;
    try {
      AppendLogLine(LogFile, std::string_view(Buffer.data(), static_cast<size_t>(Got)));
    } catch (const EInOutError& E) {
      std::fprintf(stderr, "quillmere-recv-loop: %s\n", E.what());
      return 1;
    }
  }
}
