// quillmere-recv-loop.exe: the ceiling on Windows of any collector that keeps the program's
// log file rule. One thread in a plain blocking recvfrom loop on a socket made as the
// collector makes its own (the same receive buffer request), appending each datagram
// through the program's own log file code, which opens, appends and closes the file per
// datagram. It runs until it is ended, and is measured from outside, by its log file and
// its process, as Quillmere.exe is (quillmere-external-bench).
#include <winsock2.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "LogFile.h"

int main(int Argc, char** Argv) {
  if (Argc != 3) {
    std::fprintf(stderr, "usage: quillmere-recv-loop.exe PORT LOG-FILE\n");
    return 2;
  }
  WSADATA Data;
  if (::WSAStartup(MAKEWORD(2, 2), &Data) != 0) return 1;
  const SOCKET Socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const int Wanted = 8 * 1024 * 1024;  // what the collector asks for
  ::setsockopt(Socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&Wanted),
               sizeof Wanted);
  sockaddr_in Addr{};
  Addr.sin_family = AF_INET;
  Addr.sin_addr.s_addr = htonl(INADDR_ANY);
  Addr.sin_port = htons(static_cast<u_short>(std::stoi(Argv[1])));
  if (::bind(Socket, reinterpret_cast<const sockaddr*>(&Addr), sizeof Addr) != 0) {
    std::fprintf(stderr, "quillmere-recv-loop: cannot bind port %s\n", Argv[1]);
    return 1;
  }
  const std::string LogFile = Argv[2];
  std::vector<char> Buffer(8192);  // the collector's own datagram buffer
  for (;;) {
    const int Got = ::recvfrom(Socket, Buffer.data(), static_cast<int>(Buffer.size()), 0,
                               nullptr, nullptr);
    if (Got == SOCKET_ERROR) {
      if (::WSAGetLastError() == WSAEMSGSIZE) continue;  // the collector drops those too
      return 1;
    }
    try {
      AppendLogLine(LogFile, std::string_view(Buffer.data(), static_cast<size_t>(Got)));
    } catch (const EInOutError& E) {
      std::fprintf(stderr, "quillmere-recv-loop: %s\n", E.what());
      return 1;
    }
  }
}
