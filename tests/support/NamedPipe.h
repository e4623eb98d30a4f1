// A named pipe with its reading end open in the test's own process, so that the test
// decides when its reader reads, stalls or leaves.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

class TNamedPipe {
 public:
  explicit TNamedPipe(const std::filesystem::path& Path) : Path(Path) {
    if (::mkfifo(Path.c_str(), 0600) != 0) return;
    // Opening the reading end without blocking needs no writer; reads then wait again.
    Reader = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Reader >= 0) ::fcntl(Reader, F_SETFL, ::fcntl(Reader, F_GETFL) & ~O_NONBLOCK);
  }
  ~TNamedPipe() { Leave(); }
  TNamedPipe(const TNamedPipe&) = delete;
  TNamedPipe& operator=(const TNamedPipe&) = delete;
  bool IsOpen() const { return Reader >= 0; }
  void Leave() {
    if (Reader >= 0) ::close(Reader);
    Reader = -1;
  }
  // Sets how many bytes the pipe holds (rounded up by the system to whole pages).
  bool SetCapacity(int Bytes) const { return ::fcntl(Reader, F_SETPIPE_SZ, Bytes) >= Bytes; }
  // Exactly Count bytes, as a reader that takes part of what is queued.
  std::string Read(size_t Count) const {
    std::string Seen(Count, '\0');
    size_t Done = 0;
    while (Done < Count) {
      const ssize_t Got = ::read(Reader, Seen.data() + Done, Count - Done);
      if (Got <= 0) break;
      Done += static_cast<size_t>(Got);
    }
    Seen.resize(Done);
    return Seen;
  }
  // Everything queued in the pipe, without waiting for more.
  std::string Drain() const {
    std::string Seen;
    char Buffer[4096];
    for (;;) {
      int Queued = 0;
      if (::ioctl(Reader, FIONREAD, &Queued) != 0 || Queued == 0) return Seen;
      const ssize_t Got = ::read(Reader, Buffer, std::min(sizeof Buffer, static_cast<size_t>(Queued)));
      if (Got <= 0) return Seen;
      Seen.append(Buffer, static_cast<size_t>(Got));
    }
  }
  // Whether this process holds the pipe open other than through the reader: a write into it
  // has begun (the log file code opens the pipe for each line).
  bool WriterHasItOpen() const {
    DIR* Fds = ::opendir("/proc/self/fd");
    if (Fds == nullptr) return false;
    struct stat Pipe {}, Other {};
    bool Found = false;
    const int Own = ::dirfd(Fds);
    while (const dirent* Entry = ::readdir(Fds)) {
      const int Fd = std::atoi(Entry->d_name);
      if (Entry->d_name[0] == '.' || Fd == Reader || Fd == Own) continue;
      // By device and inode: the names may differ (a linked temporary folder). Through the
      // descriptor's entry, not the descriptor: the writer's thread may close it meanwhile.
      const std::string FdLink = "/proc/self/fd/" + std::string(Entry->d_name);
      if (::stat(Path.c_str(), &Pipe) == 0 && ::stat(FdLink.c_str(), &Other) == 0 &&
          Pipe.st_dev == Other.st_dev && Pipe.st_ino == Other.st_ino)
        Found = true;
    }
    ::closedir(Fds);
    return Found;
  }
  const std::filesystem::path Path;

 private:
  int Reader = -1;
};
