#include "LogFile.h"

#include <algorithm>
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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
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

#ifdef _WIN32

[[noreturn]] void RaiseWinError(DWORD Error) { RaiseInOutError(static_cast<int>(Error), true); }

void AppendBytes(const std::string& FileName, const std::string& Line) {
  // Others may read the file while the line is written, but not write it. Write access
  // (rather than append-only) lets a line the disk had no room for be taken back. The name
  // is UTF-8 inside the program; the wide call takes any path, whatever the code page.
  const HANDLE File = ::CreateFileW(WidenUtf8(FileName).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) RaiseWinError(::GetLastError());
  DWORD WriteError = ERROR_SUCCESS;
  LARGE_INTEGER End{};
  if (!::SetFilePointerEx(File, LARGE_INTEGER{}, &End, FILE_END)) WriteError = ::GetLastError();
  size_t Done = 0;
  while (Done < Line.size() && WriteError == ERROR_SUCCESS) {
    const DWORD Chunk = static_cast<DWORD>(std::min<size_t>(Line.size() - Done, 1u << 30));
    DWORD Written = 0;
    if (!::WriteFile(File, Line.data() + Done, Chunk, &Written, nullptr))
      WriteError = ::GetLastError();
    else if (Written == 0)
      WriteError = ERROR_WRITE_FAULT;
    Done += Written;
  }
  // Nobody else can write while we hold the file, so the end is still ours to cut.
  if (WriteError != ERROR_SUCCESS && Done > 0 && ::SetFilePointerEx(File, End, nullptr, FILE_BEGIN))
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

using TClock = std::chrono::steady_clock;

// How long one line may wait for room in a full pipe. A reader that stalls must not hold the
// window's thread: past this the line fails like any other write, and the collector, whose
// stop waits up to a second for the window's handling, is never kept waiting.
constexpr std::chrono::milliseconds PipeWait{100};

int MillisecondsLeft(TClock::time_point Deadline) {
  const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(Left.count(), 0));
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

// A pipe takes a write of up to PIPE_BUF bytes whole or not at all; a longer line is written
// only once the pipe is sure to take all of it, so that a line given up at the deadline
// leaves no piece for its reader to run into the next one. Linux keeps a pipe's bytes in
// pages, a write's first piece in a page of its own unless it fits the last one, and a page
// half read still takes its whole place: the free bytes say little of the room, and only an
// empty pipe is sure to take a whole line. 0 then, or EAGAIN when it did not empty in time.
// A pipe too small for the line ever to fit is written piece by piece.
int WaitForRoomForLine(int File, size_t Size, TClock::time_point Deadline) {
#if defined(F_GETPIPE_SZ) && defined(FIONREAD)
  if (Size <= PIPE_BUF) return 0;
  const int Capacity = ::fcntl(File, F_GETPIPE_SZ);  // fails for anything but a pipe
  if (Capacity < 0 || Size > static_cast<size_t>(Capacity)) return 0;
  for (;;) {
    int Queued = 0;
    if (::ioctl(File, FIONREAD, &Queued) != 0 || Queued == 0) return 0;  // else the write decides
    if (TClock::now() >= Deadline) return EAGAIN;
    pollfd Check{File, POLLOUT, 0};
    if (::poll(&Check, 1, 0) > 0 && (Check.revents & POLLERR)) return 0;  // the write says why
    // The system wakes a writer when any room is made, not when the pipe is empty: look
    // again soon.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
#else
  (void)File, (void)Size, (void)Deadline;
  return 0;
#endif
}

// The pipe whose reader last let a line wait out the whole deadline. While it stays full,
// each further line is tried once without waiting: a stalled reader would otherwise hold
// every datagram for the full wait, and the window would take ten a second.
class TStalledPipe {
 public:
  // Whether any pipe is remembered: until one is, no file needs to be told apart.
  bool Any() const { return Known.load(std::memory_order_relaxed); }
  bool Holds(const struct stat& File) {
    const std::lock_guard Lock(Guard);
    return Known && Device == File.st_dev && Node == File.st_ino;
  }
  void Remember(const struct stat& File) {
    const std::lock_guard Lock(Guard);
    Device = File.st_dev, Node = File.st_ino;
    Known = true;
  }
  void Forget(const struct stat& File) {
    const std::lock_guard Lock(Guard);
    if (Device == File.st_dev && Node == File.st_ino) Known = false;
  }

 private:
  std::mutex Guard;
  std::atomic<bool> Known = false;
  dev_t Device{};
  ino_t Node{};
};

TStalledPipe StalledPipe;

void AppendBytes(const std::string& FileName, const std::string& Line) {
  // Without blocking: a named pipe nobody reads would otherwise hold the window's thread
  // for good; it fails (ENXIO) instead. A regular file never makes a write wait.
  int File;
  do {
    File = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (File < 0 && errno == EINTR);
  if (File < 0) RaiseErrno(errno, FileName);
  // Which file this is matters only once a pipe has stalled; until then no line pays for it.
  struct stat Info {};
  const bool Identified = StalledPipe.Any() && ::fstat(File, &Info) == 0;
  const bool Stalled = Identified && StalledPipe.Holds(Info);
  const auto Deadline = TClock::now() + (Stalled ? std::chrono::milliseconds(0) : PipeWait);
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
  // Only a pipe (or another file opened without blocking) makes a line give up for want of
  // room; a regular file never does.
  if (WriteErrno == EAGAIN && (Identified || ::fstat(File, &Info) == 0))
    StalledPipe.Remember(Info);
  else if (Identified)
    StalledPipe.Forget(Info);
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
