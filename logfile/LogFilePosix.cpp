// The POSIX append: open(O_APPEND) and write(), without blocking, so that a FIFO whose reader
// stalls cannot hold the window's thread.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "FifoRoom.h"
#include "LogAppend.h"

namespace LogAppend {
namespace {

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

// A pipe takes a write of up to PIPE_BUF bytes whole or not at all. A longer line waits, until
// the deadline, for the pipe to be sure to take all of it in one write (FifoRoomFor): then a
// line given up leaves no piece for its reader, and no other writer's line lands inside it
// (one write call holds the pipe for all it copies). 0 when the line is sure to fit, or EAGAIN
// when it did not come to fit in time. Another writer can still fill the pipe between the
// count and the write: then the line is begun and the loop below finishes it as its reader
// makes room. A pipe too small for the line ever to be sure to fit is written piece by piece.
int WaitForRoomForLine(int File, size_t Size, TClock::time_point Deadline) {
#if defined(F_GETPIPE_SZ) && defined(FIONREAD)
  if (Size <= PIPE_BUF) return 0;
  const int Capacity = ::fcntl(File, F_GETPIPE_SZ);  // fails for anything but a pipe
  if (Capacity < 0) return 0;
  // A pipe's slots are the kernel's pages: 4 KiB on most machines, 16 or 64 KiB on some.
  static const size_t Page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  for (;;) {
    int Queued = 0;
    if (::ioctl(File, FIONREAD, &Queued) != 0) return 0;  // the write decides
    const TFifoRoom Room =
        FifoRoomFor(static_cast<size_t>(Queued), Size, Page, static_cast<size_t>(Capacity));
    if (Room != TFifoRoom::NotYet) return 0;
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

}  // namespace

void AppendBytes(const std::string& FileName, std::string_view Line) {
  // Without blocking: a named pipe nobody reads would otherwise hold the window's thread
  // for good; it fails (ENXIO) instead. A regular file never makes a write wait.
  int File;
  do {
    File = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (File < 0 && errno == EINTR);
  if (File < 0) RaiseErrno(errno, FileName);
  const auto Deadline = TClock::now() + LineWait;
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

}  // namespace LogAppend
