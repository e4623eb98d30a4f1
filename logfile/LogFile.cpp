#include "LogFile.h"

#include <algorithm>
#include <chrono>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "WinText.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>
#endif

namespace {

// The error classes the user sees, numbered as the Windows error codes they come from.
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;

// Code is one of the four above, or else the system's own code, shown as a number.
[[noreturn]] void RaiseInOutError(int Code, bool Named) {
  if (Named) {
    switch (Code) {
      case FileNotFound:
        throw EInOutError(Code, "File not found");
      case PathNotFound:
        throw EInOutError(Code, "Invalid filename");
      case TooManyOpenFiles:
        throw EInOutError(Code, "Too many open files");
      case AccessDenied:
        throw EInOutError(Code, "File access denied");
      default:
        break;
    }
  }
  throw EInOutError(Code, "I/O error " + std::to_string(Code));
}

using TClock = std::chrono::steady_clock;

// How long one line may wait for room in a full pipe (a FIFO, or a Windows named pipe): past
// this the line fails like any other write. So a stalled reader holds the window's thread,
// and the collector waiting for it to take the datagram, at most this long per line.
constexpr std::chrono::milliseconds PipeWait{100};

int MillisecondsLeft(TClock::time_point Deadline) {
  const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(Left.count(), 0));
}

#ifdef _WIN32

[[noreturn]] void RaiseWinError(DWORD Error) { RaiseInOutError(static_cast<int>(Error), true); }

// Waits for one overlapped write and gives its result: ERROR_SUCCESS or the error, with the
// bytes it took. A write into a pipe that its reader does not empty waits until Deadline at
// most, and is then cancelled; Written says how much of it the pipe had taken.
DWORD FinishWrite(HANDLE File, OVERLAPPED& Pending, bool Pipe, TClock::time_point Deadline,
                  DWORD& Written) {
  const DWORD Wait =
      ::WaitForSingleObject(Pending.hEvent, Pipe ? static_cast<DWORD>(MillisecondsLeft(Deadline))
                                                 : INFINITE);
  const bool TimedOut = Wait == WAIT_TIMEOUT;
  if (TimedOut) ::CancelIoEx(File, &Pending);
  // Also after a cancel: the write is over only once the system says so.
  if (::GetOverlappedResult(File, &Pending, &Written, TRUE)) return ERROR_SUCCESS;
  const DWORD Error = ::GetLastError();
  return TimedOut && Error == ERROR_OPERATION_ABORTED ? ERROR_TIMEOUT : Error;
}

void AppendBytes(const std::string& FileName, const std::string& Line) {
  // Others may read the file while the line is written, but not write it. Write access
  // (rather than append-only) lets a line the disk had no room for be taken back. The name
  // is UTF-8 inside the program; the wide call takes any path, whatever the code page.
  // Overlapped, so that a named pipe whose reader stopped reading cannot hold the window's
  // thread: a blocking write into it would wait for the reader without limit.
  const HANDLE File = ::CreateFileW(WidenUtf8(FileName).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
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

#else

bool FolderExists(const std::string& FileName) {
  const auto Slash = FileName.find_last_of('/');
  const std::string Folder = Slash == std::string::npos ? "." : FileName.substr(0, Slash + 1);
  struct stat Info;
  return ::stat(Folder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

[[noreturn]] void RaiseErrno(int Errno, const std::string& FileName) {
  switch (Errno) {
    case ENOENT:
      // A missing file that could not be created. Usually its folder is missing, then the
      // name is at fault; otherwise, e.g. a link pointing into a missing folder.
      RaiseInOutError(FolderExists(FileName) ? FileNotFound : PathNotFound, true);
    case ENOTDIR:
      RaiseInOutError(PathNotFound, true);
    case EMFILE:
    case ENFILE:
      RaiseInOutError(TooManyOpenFiles, true);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      RaiseInOutError(AccessDenied, true);
    default:
      RaiseInOutError(Errno, false);
  }
}

// A line cut short (the disk filled up) must not leave a fragment for the next line to
// continue. Only when the file ends with exactly our bytes are they taken back, so nothing
// another writer appended meanwhile is touched.
void DropPartialLine(int File, size_t Written) {
  struct stat Info;
  if (::fstat(File, &Info) != 0 || Info.st_size < static_cast<off_t>(Written)) return;
  const off_t Start = Info.st_size - static_cast<off_t>(Written);
  const off_t Here = ::lseek(File, 0, SEEK_CUR);  // O_APPEND: just past our bytes
  if (Here == Info.st_size) (void)!::ftruncate(File, Start);
}

// Waits until File takes more bytes: 0 then (also when its reader has gone, for the write
// to report that), EAGAIN when Deadline passed first, or the error that ended the wait.
int WaitForRoom(int File, TClock::time_point Deadline) {
  for (;;) {
    pollfd Wait{File, POLLOUT, 0};
    const int Ready = ::poll(&Wait, 1, MillisecondsLeft(Deadline));
    if (Ready > 0) return 0;
    if (Ready == 0) return EAGAIN;
    if (errno != EINTR) return errno;
  }
}

// A pipe takes a write of up to PIPE_BUF bytes whole or not at all. A longer line waits, until the
// deadline, for the pipe to be sure to take all of it in one write: then a line given up leaves no
// piece for its reader, and no other writer's line lands inside it (one write call holds the pipe
// for all it copies). Linux keeps a pipe's bytes in pages ("slots"); the free slots, not the free
// bytes, decide, and they cannot be asked for. They can be bounded: the bytes queued (FIONREAD)
// fill at most MaxSlotsUsed(Queued) slots (see there), and a write of Size bytes needs at most
// ceil(Size / page) new ones. 0 when the line is sure to fit, or EAGAIN when it did not come to fit
// in time. Another writer can still fill the pipe between the count and the write: then the line is
// begun and the loop below finishes it as its reader makes room. A pipe too small for the line ever
// to be sure to fit is written piece by piece.
constexpr size_t PipePage = 4096;

// A page holding queued bytes ends where the next page's first write did not fit in it
// (the system then starts a page, and a write of whole pages never joins the last one), so
// any two pages after the one being read hold more than a page's bytes between them. The one
// being read may hold a single byte. An empty pipe holds no page at all.
size_t MaxSlotsUsed(size_t Queued) {
  return Queued == 0 ? 0 : 2 * (Queued / (PipePage + 1)) + 2;
}

int WaitForRoomForLine(int File, size_t Size, TClock::time_point Deadline) {
#if defined(F_GETPIPE_SZ) && defined(FIONREAD)
  if (Size <= PIPE_BUF) return 0;
  const int Capacity = ::fcntl(File, F_GETPIPE_SZ);  // fails for anything but a pipe
  if (Capacity < 0) return 0;
  const size_t Slots = static_cast<size_t>(Capacity) / PipePage;
  const size_t Needed = (Size + PipePage - 1) / PipePage;
  if (Needed > Slots) return 0;
  for (;;) {
    int Queued = 0;
    if (::ioctl(File, FIONREAD, &Queued) != 0) return 0;  // the write decides
    if (MaxSlotsUsed(static_cast<size_t>(Queued)) + Needed <= Slots) return 0;
    const int Left = MillisecondsLeft(Deadline);
    if (Left == 0) return EAGAIN;
    // The system wakes a writer when any room is made, not when enough is: with some room
    // already there, look again shortly instead.
    pollfd Check{File, POLLOUT, 0};
    const int Ready = ::poll(&Check, 1, Left);
    if (Ready > 0 && (Check.revents & POLLERR)) return 0;  // the write says why
    if (Ready > 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
#else
  (void)File, (void)Size, (void)Deadline;
  return 0;
#endif
}

void AppendBytes(const std::string& FileName, const std::string& Line) {
  // Without blocking: a named pipe nobody reads would otherwise hold the window's thread
  // for good; it fails (ENXIO) instead. A regular file never makes a write wait.
  int File;
  do {
    File = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (File < 0 && errno == EINTR);
  if (File < 0) RaiseErrno(errno, FileName);
  const auto Deadline = TClock::now() + PipeWait;
  // Normally one write; the loop only serves a system that takes less at a time, and a
  // pipe its reader has not emptied yet.
  int WriteErrno = WaitForRoomForLine(File, Line.size(), Deadline);
  size_t Done = 0;
  while (Done < Line.size() && WriteErrno == 0) {
    const ssize_t Written = ::write(File, Line.data() + Done, Line.size() - Done);
    if (Written > 0)
      Done += static_cast<size_t>(Written);
    else if (Written == 0)
      WriteErrno = EIO;
    else if (errno == EAGAIN || errno == EWOULDBLOCK)
      WriteErrno = WaitForRoom(File, Deadline);
    else if (errno != EINTR)
      WriteErrno = errno;  // EPIPE when a pipe's reader left (the program ignores SIGPIPE)
  }
  if (WriteErrno != 0 && Done > 0) DropPartialLine(File, Done);
  // Not retried on EINTR: on Linux the descriptor is gone after any close.
  const int CloseErrno = ::close(File) == 0 ? 0 : errno;
  if (WriteErrno != 0) RaiseErrno(WriteErrno, FileName);
  if (CloseErrno != 0) RaiseErrno(CloseErrno, FileName);
}

#endif

}  // namespace

void AppendLogLine(const std::string& FileName, std::string_view Text) {
  if (FileName.empty()) return;
  std::string Line;
  Line.reserve(Text.size() + 2);
  Line.append(Text);
  Line.append("\r\n");
  AppendBytes(FileName, Line);
}
