#include "StoreFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

template <typename F>
auto RetryOnSignal(F Call) {
  decltype(Call()) Result;
  do {
    Result = Call();
  } while (Result < 0 && errno == EINTR);
  return Result;
}

bool WriteAll(int File, const std::string& Text) {
  for (size_t Done = 0; Done < Text.size();) {
    const ssize_t Written =
        RetryOnSignal([&] { return ::write(File, Text.data() + Done, Text.size() - Done); });
    if (Written <= 0) return false;
    Done += static_cast<size_t>(Written);
  }
  return true;
}

bool IsFolder(const std::string& Path) {
  struct stat Info;
  return ::stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

// So the rename itself survives a crash; a system that cannot do it keeps the file anyway.
void FlushFolderOf(const std::string& Path) {
  const auto Slash = Path.find_last_of('/');
  const std::string Folder = Slash == std::string::npos ? "." : Path.substr(0, Slash + 1);
  const int Handle = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Handle < 0) return;
  ::fsync(Handle);
  ::close(Handle);
}

// The file a chain of symbolic links at Path ends in (Path itself when it is no link), so a
// store file that the user linked into place from elsewhere is replaced where it really
// lives and the links stay. A dangling link gives the name it points to. Empty for a chain
// of links that never ends.
std::string FinalTarget(std::string Path) {
  for (int Hop = 0; Hop < 40; ++Hop) {  // the system's own limit for links in a row
    struct stat Info;
    if (::lstat(Path.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode)) return Path;
    std::string Target(PATH_MAX, '\0');
    const ssize_t Length = ::readlink(Path.c_str(), Target.data(), Target.size());
    if (Length <= 0 || static_cast<size_t>(Length) >= Target.size()) return {};
    Target.resize(static_cast<size_t>(Length));
    if (Target.front() != '/') {  // relative to the link's own folder
      const auto Slash = Path.find_last_of('/');
      if (Slash != std::string::npos) Target.insert(0, Path, 0, Slash + 1);
    }
    Path = std::move(Target);
  }
  return {};
}

}  // namespace

TFileRead ReadWholeFile(const std::string& Path, std::string& Text) {
  // Non-blocking, so a pipe in the file's place cannot hang the program.
  const int File = RetryOnSignal(
      [&] { return ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
  if (File < 0) return errno == ENOENT ? TFileRead::Missing : TFileRead::Failed;
  struct stat Info;
  bool Ok = ::fstat(File, &Info) == 0 && S_ISREG(Info.st_mode);
  Text.clear();
  char Buffer[8192];
  while (Ok) {
    const ssize_t Got = RetryOnSignal([&] { return ::read(File, Buffer, sizeof Buffer); });
    if (Got <= 0) {
      Ok = Got == 0;
      break;
    }
    Text.append(Buffer, static_cast<size_t>(Got));
  }
  ::close(File);
  return Ok ? TFileRead::Ok : TFileRead::Failed;
}

bool MakeFolders(const std::string& Folder) {
  for (size_t End = Folder.find('/', 1);; End = Folder.find('/', End + 1)) {
    const std::string Part = Folder.substr(0, End);
    // An existing folder may answer EEXIST, EACCES or EROFS; only whether it is there counts.
    if (!Part.empty() && ::mkdir(Part.c_str(), 0700) != 0 && !IsFolder(Part)) return false;
    if (End == std::string::npos) return true;
  }
}

bool ReplaceFile(const std::string& LinkOrPath, const std::string& Text) {
  const std::string Path = FinalTarget(LinkOrPath);
  if (Path.empty()) return false;
  // One fixed name is enough: only the holder of the lock writes it. A leftover from a
  // writer that died is removed first.
  const std::string Temporary = Path + ".tmp";
  ::unlink(Temporary.c_str());
  const int File = RetryOnSignal([&] {
    return ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  });
  if (File < 0) return false;
  struct stat Old;
  bool Ok = true;
  if (::stat(Path.c_str(), &Old) == 0) Ok = ::fchmod(File, Old.st_mode & 07777) == 0;
  Ok = Ok && WriteAll(File, Text) && ::fsync(File) == 0;
  Ok = ::close(File) == 0 && Ok;
  Ok = Ok && ::rename(Temporary.c_str(), Path.c_str()) == 0;
  if (!Ok) {
    ::unlink(Temporary.c_str());
    return false;
  }
  FlushFolderOf(Path);
  return true;
}

TFileLock::TFileLock(const std::string& LinkOrPath) {
  // Beside the file that is replaced, where the temporary file goes too: two store files
  // linked to one file must take one lock.
  const std::string Path = FinalTarget(LinkOrPath);
  if (Path.empty()) return;
  const std::string LockPath = Path + ".lock";
  FHandle = RetryOnSignal(
      [&] { return ::open(LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666); });
  if (FHandle >= 0 && RetryOnSignal([&] { return ::flock(FHandle, LOCK_EX); }) != 0) {
    ::close(FHandle);
    FHandle = -1;
  }
}

TFileLock::~TFileLock() {
  if (FHandle >= 0) ::close(FHandle);  // closing releases the lock
}
