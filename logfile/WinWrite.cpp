#include "WinWrite.h"

#include <algorithm>

namespace LogAppend {
namespace {

// The most one write is given: WriteFile counts in 32 bits.
constexpr size_t MaxWrite = size_t{1} << 30;

// Waits for the write Pending and gives its result, with the bytes it took in Written. Past
// Deadline the write is cancelled; it is over only once the system says so, also then.
DWORD FinishWrite(HANDLE File, OVERLAPPED& Pending, std::optional<TClock::time_point> Deadline,
                  DWORD& Written) {
  const DWORD Wait = ::WaitForSingleObject(
      Pending.hEvent, Deadline ? static_cast<DWORD>(MillisecondsLeft(*Deadline)) : INFINITE);
  const bool TimedOut = Wait == WAIT_TIMEOUT;
  if (TimedOut) ::CancelIoEx(File, &Pending);
  if (::GetOverlappedResult(File, &Pending, &Written, TRUE)) return ERROR_SUCCESS;
  const DWORD Error = ::GetLastError();
  return TimedOut && Error == ERROR_OPERATION_ABORTED ? ERROR_TIMEOUT : Error;
}

}  // namespace

TWritten WriteAll(HANDLE File, std::string_view Data, TWriteAt At,
                  std::optional<TClock::time_point> Deadline) {
  TWritten Result{ERROR_SUCCESS, 0};
  OVERLAPPED Pending{};
  Pending.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (Pending.hEvent == nullptr) return {::GetLastError(), 0};
  while (Result.Done < Data.size() && Result.Error == ERROR_SUCCESS) {
    // An overlapped handle has no file position; this offset means "at the end", as an
    // append-only handle would write. A pipe or a device ignores the offset.
    const DWORD Offset = At == TWriteAt::End ? 0xFFFFFFFF : 0;
    Pending.Offset = Pending.OffsetHigh = Offset;
    const DWORD Chunk = static_cast<DWORD>(std::min(Data.size() - Result.Done, MaxWrite));
    DWORD Written = 0;
    if (!::WriteFile(File, Data.data() + Result.Done, Chunk, nullptr, &Pending) &&
        ::GetLastError() != ERROR_IO_PENDING)
      Result.Error = ::GetLastError();
    else
      Result.Error = FinishWrite(File, Pending, Deadline, Written);
    if (Result.Error == ERROR_SUCCESS && Written == 0) Result.Error = ERROR_WRITE_FAULT;
    Result.Done += Written;
  }
  ::CloseHandle(Pending.hEvent);
  return Result;
}

}  // namespace LogAppend
