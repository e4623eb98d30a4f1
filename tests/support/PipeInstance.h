// Windows only: one instance of a named pipe, its server's (reading) end, connected to whoever
// opens the name next, so that a test decides when its reader reads, stalls or leaves. The
// log file code opens the name for each line, so each line takes an instance of its own.
#pragma once

#include <windows.h>

#include <string>

class TPipeInstance {
 public:
  TPipeInstance(const std::wstring& Name, DWORD Buffer) {
    Server = ::CreateNamedPipeW(Name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                PIPE_UNLIMITED_INSTANCES, 0, Buffer, 0, nullptr);
    Connect.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (Server != INVALID_HANDLE_VALUE) ::ConnectNamedPipe(Server, &Connect);
  }
  ~TPipeInstance() {
    Leave();
    ::CloseHandle(Connect.hEvent);
  }
  TPipeInstance(const TPipeInstance&) = delete;
  TPipeInstance& operator=(const TPipeInstance&) = delete;
  bool IsOpen() const { return Server != INVALID_HANDLE_VALUE; }
  void Leave() {
    if (Server != INVALID_HANDLE_VALUE) ::CloseHandle(Server);
    Server = INVALID_HANDLE_VALUE;
  }
  // The bytes a writer has queued, also those of a write still waiting for room.
  DWORD Queued() const {
    DWORD Available = 0;
    return ::PeekNamedPipe(Server, nullptr, 0, nullptr, &Available, nullptr) ? Available : 0;
  }
  // Everything queued, without waiting for more.
  std::string Drain() const {
    std::string Seen;
    for (DWORD Available; (Available = Queued()) > 0;) {
      std::string Buffer(Available, '\0');
      OVERLAPPED Read{};
      Read.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
      DWORD Got = 0;
      if ((::ReadFile(Server, Buffer.data(), Available, nullptr, &Read) ||
           ::GetLastError() == ERROR_IO_PENDING) &&
          ::GetOverlappedResult(Server, &Read, &Got, TRUE))
        Seen.append(Buffer, 0, Got);
      ::CloseHandle(Read.hEvent);
      if (Got == 0) break;
    }
    return Seen;
  }

 private:
  HANDLE Server = INVALID_HANDLE_VALUE;
  OVERLAPPED Connect{};
};
