// The log file tests' shared parts: a temporary folder of each test's own and the error a
// call raises.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "LogFile.h"

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

// The error a call raised, if any.
inline std::optional<std::string> AppendError(const fs::path& File, std::string_view Text) {
  try {
    AppendLogLine(File.string(), Text);
    return std::nullopt;
  } catch (const EInOutError& E) {
    return E.what();
  }
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // No mkdtemp: the process id and a counter, taken only when the folder is new.
    const std::string Base = "logfile-" + std::to_string(::GetCurrentProcessId()) + "-";
    for (int N = 0; N < 1000 && Dir.empty(); ++N)
      if (fs::create_directory(fs::temp_directory_path() / (Base + std::to_string(N))))
        Dir = fs::temp_directory_path() / (Base + std::to_string(N));
    ASSERT_FALSE(Dir.empty());
#else
    std::string Template = (fs::temp_directory_path() / "logfile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Template.data()), nullptr);
    Dir = Template;
#endif
  }
  void TearDown() override {
    // Give back the rights a case took away, so the folder can be removed.
    for (const auto& Entry : fs::recursive_directory_iterator(Dir)) {
#ifdef _WIN32
      if (!Entry.is_directory()) ::SetFileAttributesW(Entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
#else
      if (Entry.is_directory() && !Entry.is_symlink())
        fs::permissions(Entry.path(), fs::perms::owner_all, fs::perm_options::add);
#endif
    }
    fs::remove_all(Dir);
  }

  // Every name below the folder with its bytes, to show that a call changed nothing.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> Result;
    for (const auto& Entry : fs::recursive_directory_iterator(Dir)) {
      const std::string Name = fs::relative(Entry.path(), Dir).string();
      if (Entry.is_symlink())
        Result[Name] = "link to " + fs::read_symlink(Entry.path()).string();
      else if (Entry.is_directory())
        Result[Name] = "folder";
      else
        Result[Name] = ReadFile(Entry.path());
    }
    return Result;
  }

  fs::path Dir;
};
