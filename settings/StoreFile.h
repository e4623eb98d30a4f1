// File work for the per-user store on POSIX systems: reading a file whole, replacing it
// atomically, creating its folders and locking it against other writers.
#pragma once

#include <string>

enum class TFileRead { Ok, Missing, Failed };

// Only regular files are read; anything else (a folder, a pipe) is Failed.
TFileRead ReadWholeFile(const std::string& Path, std::string& Text);

// Creates Folder and the folders above it that are missing, as private folders.
bool MakeFolders(const std::string& Folder);

// Writes Text to a temporary file beside Path, flushes it to disk and renames it over
// Path, so readers see the old file or the new one, never a part. The file keeps the
// rights of the one it replaces. When Path is a symbolic link, the file it leads to is
// replaced (the temporary file goes beside that one) and the link stays. Call only while
// holding Path's TFileLock.
bool ReplaceFile(const std::string& Path, const std::string& Text);

// An exclusive lock on a lock file beside Path (beside the file it leads to when Path is a
// symbolic link), held until destruction; serializes the read-change-replace of every
// process that changes Path or the file it leads to.
class TFileLock final {
 public:
  explicit TFileLock(const std::string& Path);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  bool Locked() const { return FHandle >= 0; }

 private:
  int FHandle = -1;
};
