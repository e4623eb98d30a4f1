// Windows only: one instance of a named pipe, its server's (reading) end, connected to whoever
// opens the name next, so that a test decides how its reader reads. The log file code opens
// the name for each line, so each line takes an instance of its own.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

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
  // Up to Count bytes, waiting for the writer when nothing is queued, but never past the
  // moment Give up turns true: "" then, as when the writer has left.
  std::string Read(DWORD Count, const std::atomic<bool>& GiveUp) const {
    std::string Buffer(Count, '\0');
    OVERLAPPED Pending{};
    Pending.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD Got = 0;
    if (::ReadFile(Server, Buffer.data(), Count, nullptr, &Pending) ||
        ::GetLastError() == ERROR_IO_PENDING) {
      while (::WaitForSingleObject(Pending.hEvent, 10) == WAIT_TIMEOUT && !GiveUp) {
      }
      ::CancelIoEx(Server, &Pending);
      if (!::GetOverlappedResult(Server, &Pending, &Got, TRUE)) Got = 0;
    }
    ::CloseHandle(Pending.hEvent);
    Buffer.resize(Got);
    return Buffer;
  }
  // Everything queued, without waiting for more.
  std::string Drain() const {
    std::string Seen;
    const std::atomic<bool> Now = true;
    for (DWORD Available; (Available = Queued()) > 0;) {
      const std::string Got = Read(Available, Now);
      if (Got.empty()) break;
      Seen += Got;
    }
    return Seen;
  }

 private:
  HANDLE Server = INVALID_HANDLE_VALUE;
  OVERLAPPED Connect{};
};

// A reader that takes Piece bytes every Pause, from the moment it starts until its writer has
// left and it has read all the writer wrote, or until Stop.
class TSlowReader {
 public:
  TSlowReader(const std::wstring& Name, DWORD Buffer, DWORD Piece, DWORD Pause)
      : Pipe(Name, Buffer), Thread([this, Piece, Pause] {
          for (;;) {
            ::Sleep(Pause);
            const std::string Got = Pipe.Read(Piece, WriterDone);
            if (Got.empty() && WriterDone) return;
            Seen += Got;
          }
        }) {}
  ~TSlowReader() { Stop(); }
  TSlowReader(const TSlowReader&) = delete;
  TSlowReader& operator=(const TSlowReader&) = delete;
  bool IsOpen() const { return Pipe.IsOpen(); }
  // Once the writer has closed the pipe: every byte it got through.
  std::string Stop() {
    WriterDone = true;
    if (Thread.joinable()) Thread.join();
    return Seen;
  }

 private:
  TPipeInstance Pipe;
  std::atomic<bool> WriterDone = false;
  std::string Seen;
  std::thread Thread;
};
