// The Windows append: CreateFile with write access and read sharing, then the line written as
// its target takes it: a disk file, a named pipe or a device.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "LogAppend.h"
#include "WinText.h"
#include "WinWrite.h"

namespace LogAppend {
namespace {

[[noreturn]] void RaiseWinError(DWORD Error) { RaiseInOutError(static_cast<int>(Error), true); }

// A disk never makes a write wait on anyone, so it is waited for without limit. A line the
// disk had no room for is cut off again, so that the next line does not continue it: nobody
// else can write while we hold the file, so the end is still ours to cut.
DWORD AppendToDisk(HANDLE File, std::string_view Line) {
  LARGE_INTEGER End{};
  if (!::GetFileSizeEx(File, &End)) return ::GetLastError();
  const TWritten Written = WriteAll(File, Line, TWriteAt::End, std::nullopt);
  if (Written.Error != ERROR_SUCCESS && Written.Done > 0 &&
      ::SetFilePointerEx(File, End, nullptr, FILE_BEGIN))
    ::SetEndOfFile(File);
  return Written.Error;
}

// Each line opens the pipe anew, so its connection holds nothing yet: the pipe's inbound
// buffer is room the line can be sure of, and a line that fits there goes in at once, whole.
// A longer line would go in only while the reader takes its front; a reader that takes part
// and not all within the wait keeps a piece of a line given up, and the next line runs on from
// it. So such a line is not written at all (I/O error 1816, "not enough quota"). A read the
// reader has waiting would take more, but the writing end cannot see it: Windows lowers the
// free room it reports (WriteQuotaAvailable) while a read waits, and Wine reports 0 always.
// The wait is for the unforeseen.
DWORD AppendToPipe(HANDLE Pipe, std::string_view Line, TClock::time_point Deadline) {
  DWORD Buffer = 0;
  if (::GetNamedPipeInfo(Pipe, nullptr, nullptr, &Buffer, nullptr) && Buffer > 0 &&
      Line.size() > Buffer)
    return ERROR_NOT_ENOUGH_QUOTA;
  // A pipe whose buffer cannot be asked for (a Linux FIFO as Wine shows it), or that left its
  // size to the system (0, the default of .NET's pipe servers: every write then waits for a
  // read), is written as a device is: refusing it every line would lose them all, and a line
  // given up there may leave a piece.
  return WriteAll(Pipe, Line, TWriteAt::Stream, Deadline).Error;
}

// Anything else (a serial or printer port, whose flow control can hold a write) waits until
// Deadline at most too.
DWORD AppendToDevice(HANDLE Device, std::string_view Line, TClock::time_point Deadline) {
  return WriteAll(Device, Line, TWriteAt::Stream, Deadline).Error;
}

}  // namespace

void AppendBytes(const std::string& FileName, std::string_view Line) {
  // Others may read the file while the line is written, but not write it. Write access
  // (rather than append-only) lets a line the disk had no room for be taken back. The name
  // is UTF-8 inside the program; the wide call takes any path, whatever the code page.
  // Overlapped, so that a write can be given up: a target that is not a disk may make it
  // wait without limit. Reading the attributes lets a pipe be asked for its buffer.
  const HANDLE File = ::CreateFileW(
      WidenUtf8(FileName).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (File == INVALID_HANDLE_VALUE) RaiseWinError(::GetLastError());
  const auto Deadline = TClock::now() + LineWait;
  DWORD WriteError;
  switch (::GetFileType(File)) {
    case FILE_TYPE_DISK:
      WriteError = AppendToDisk(File, Line);
      break;
    case FILE_TYPE_PIPE:
      WriteError = AppendToPipe(File, Line, Deadline);
      break;
    default:
      WriteError = AppendToDevice(File, Line, Deadline);
      break;
  }
  const bool Closed = ::CloseHandle(File) != 0;
  const DWORD CloseError = Closed ? ERROR_SUCCESS : ::GetLastError();
  if (WriteError != ERROR_SUCCESS) RaiseWinError(WriteError);
  if (!Closed) RaiseWinError(CloseError);
}

}  // namespace LogAppend
