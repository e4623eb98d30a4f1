// The Windows append: CreateFile with write access and read sharing, overlapped writes.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "LogAppend.h"
#include "WinText.h"

namespace LogAppend {
namespace {

[[noreturn]] void RaiseWinError(DWORD Error) { RaiseInOutError(static_cast<int>(Error), true); }

// Waits for one overlapped write and gives its result: ERROR_SUCCESS or the error, with the
// bytes it took. A write into a pipe that its reader does not empty waits until Deadline at
// most, and is then cancelled; Written says how much of it the pipe had taken.
DWORD FinishWrite(HANDLE File, OVERLAPPED& Pending, bool Pipe, TClock::time_point Deadline,
                  DWORD& Written) {
  const DWORD Wait = ::WaitForSingleObject(
      Pending.hEvent, Pipe ? static_cast<DWORD>(MillisecondsLeft(Deadline)) : INFINITE);
  const bool TimedOut = Wait == WAIT_TIMEOUT;
  if (TimedOut) ::CancelIoEx(File, &Pending);
  // Also after a cancel: the write is over only once the system says so.
  if (::GetOverlappedResult(File, &Pending, &Written, TRUE)) return ERROR_SUCCESS;
  const DWORD Error = ::GetLastError();
  return TimedOut && Error == ERROR_OPERATION_ABORTED ? ERROR_TIMEOUT : Error;
}

}  // namespace

void AppendBytes(const std::string& FileName, std::string_view Line) {
  // Others may read the file while the line is written, but not write it. Write access
  // (rather than append-only) lets a line the disk had no room for be taken back. The name
  // is UTF-8 inside the program; the wide call takes any path, whatever the code page.
  // Overlapped, so that a named pipe whose reader stopped reading cannot hold the window's
  // thread: a blocking write into it would wait for the reader without limit.
  const HANDLE File =
      ::CreateFileW(WidenUtf8(FileName).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (File == INVALID_HANDLE_VALUE) RaiseWinError(::GetLastError());
  const auto Deadline = TClock::now() + PipeWait;
  const DWORD Type = ::GetFileType(File);
  const bool Pipe = Type == FILE_TYPE_PIPE, Disk = Type == FILE_TYPE_DISK;
  DWORD WriteError = ERROR_SUCCESS;
  // An overlapped handle has no file position: each write names its offset, from the end
  // the file had when we opened it (a pipe or a device ignores it).
  LARGE_INTEGER End{};
  if (Disk && !::GetFileSizeEx(File, &End)) WriteError = ::GetLastError();
  OVERLAPPED Pending{};
  Pending.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (Pending.hEvent == nullptr && WriteError == ERROR_SUCCESS) WriteError = ::GetLastError();
  size_t Done = 0;
  while (Done < Line.size() && WriteError == ERROR_SUCCESS) {
    const DWORD Chunk = static_cast<DWORD>(std::min<size_t>(Line.size() - Done, 1u << 30));
    const auto At = static_cast<ULONGLONG>(End.QuadPart) + Done;
    Pending.Offset = static_cast<DWORD>(At);
    Pending.OffsetHigh = static_cast<DWORD>(At >> 32);
    DWORD Written = 0;
    if (!::WriteFile(File, Line.data() + Done, Chunk, nullptr, &Pending) &&
        ::GetLastError() != ERROR_IO_PENDING)
      WriteError = ::GetLastError();
    else
      WriteError = FinishWrite(File, Pending, Pipe, Deadline, Written);
    if (WriteError == ERROR_SUCCESS && Written == 0) WriteError = ERROR_WRITE_FAULT;
    Done += Written;
  }
  if (Pending.hEvent != nullptr) ::CloseHandle(Pending.hEvent);
  // Nobody else can write while we hold the file, so the end is still ours to cut. A pipe
  // cannot be cut: what it took of a line given up stays for its reader.
  if (WriteError != ERROR_SUCCESS && Done > 0 && Disk &&
      ::SetFilePointerEx(File, End, nullptr, FILE_BEGIN))
    ::SetEndOfFile(File);
  const bool Closed = ::CloseHandle(File) != 0;
  const DWORD CloseError = Closed ? ERROR_SUCCESS : ::GetLastError();
  if (WriteError != ERROR_SUCCESS) RaiseWinError(WriteError);
  if (!Closed) RaiseWinError(CloseError);
}

}  // namespace LogAppend
