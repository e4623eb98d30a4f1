// The message log file with real files in a temporary folder.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AsOrdinaryUser.h"
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LogFile.h"
#include "LogFileFixture.h"

namespace {

std::string AllBytes(int From) {
  std::string S;
  for (int B = From; B < 256; ++B) S += static_cast<char>(B);
  return S;
}

TEST_F(LogFileTest, EmptyNameWritesNothing) {
  const fs::path Before = fs::current_path();
  fs::current_path(Dir);
  EXPECT_NO_THROW(AppendLogLine("", "<13>text"));
  fs::current_path(Before);
  EXPECT_TRUE(fs::is_empty(Dir));
}

struct TAppendCase {
  const char* Name;
  std::optional<std::string> Existing;  // the file before the calls, or none
  std::vector<std::string> Texts;
  std::string Expected;
};

TEST_F(LogFileTest, AppendsEachTextWithCrLfAndKeepsExistingBytes) {
  const std::string Long(200000, 'x');
  const std::vector<TAppendCase> Cases = {
      {"new file, two lines in order",
       std::nullopt,
       {"<13>first", "second"},
       "<13>first\r\nsecond\r\n"},
      {"empty datagram is an empty line", std::nullopt, {"", "x"}, "\r\nx\r\n"},
      {"last line without CR LF is continued", "old", {"new"}, "oldnew\r\n"},
      {"line breaks inside a datagram are kept", "", {"a\nb\r\nc\rd"}, "a\nb\r\nc\rd\r\n"},
      {"every byte value, before and in the text",
       AllBytes(0),
       {AllBytes(1)},
       AllBytes(0) + AllBytes(1) + "\r\n"},
      {"a long datagram is written whole", std::nullopt, {Long}, Long + "\r\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path File = Dir / "messages.log";
    fs::remove(File);
    if (C.Existing) WriteFile(File, *C.Existing);
    for (const auto& Text : C.Texts) AppendLogLine(File.string(), Text);
    EXPECT_EQ(ReadFile(File), C.Expected);
  }
}

TEST_F(LogFileTest, NamesInAnyScriptWork) {
  // Cyrillic and Chinese in one name: no single-byte code page holds both, so on Windows
  // the name reaches the system only through its wide calls.
  const fs::path Folder = Dir / fs::path(u8"Журнал 日志");
  fs::create_directory(Folder);
  const fs::path File = Folder / fs::path(u8"сообщения.log");
  const std::u8string Name = File.u8string();
  AppendLogLine(std::string(Name.begin(), Name.end()), "one");
  AppendLogLine(std::string(Name.begin(), Name.end()), "two");
  EXPECT_EQ(ReadFile(File), "one\r\ntwo\r\n");
}

TEST_F(LogFileTest, CreatesTheFileWithTheUsersDefaultRights) {
#ifdef _WIN32
  // Rights come from the folder's access list; the file must be a plain one, not read-only,
  // hidden or temporary.
  const fs::path File = Dir / "messages.log";
  AppendLogLine(File.string(), "x");
  const DWORD Attributes = ::GetFileAttributesW(File.c_str());
  ASSERT_NE(Attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_TEMPORARY),
            0u);
#else
  const mode_t Old = ::umask(022);
  const fs::path File = Dir / "messages.log";
  AppendLogLine(File.string(), "x");
  ::umask(Old);
  struct stat Info;
  ASSERT_EQ(::stat(File.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0644u);
#endif
}

TEST_F(LogFileTest, DeletedFileIsCreatedAgainWithTheNextLineFirst) {
  const fs::path File = Dir / "messages.log";
  AppendLogLine(File.string(), "one");
  fs::remove(File);
  AppendLogLine(File.string(), "two");
  EXPECT_EQ(ReadFile(File), "two\r\n");
}

struct TErrorCase {
  const char* Name;
  std::function<fs::path(const fs::path& Dir)> Prepare;  // gives the log file name
  int Code;
  const char* Text;
};

class LogFileErrorTest : public LogFileTest {
 protected:
  // Each case in a folder of its own; the failing call must leave every byte as it was.
  void ExpectFailures(const std::vector<TErrorCase>& Cases) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(C.Name);
      const fs::path Sub = Dir / C.Name;
      fs::create_directory(Sub);
      const fs::path File = C.Prepare(Sub);
      const auto Before = Snapshot();
      try {
        AppendLogLine(File.string(), "<13>text");
        ADD_FAILURE() << "no error";
      } catch (const EInOutError& E) {
        EXPECT_STREQ(E.what(), C.Text);
        EXPECT_EQ(E.ErrorCode, C.Code);
      }
      EXPECT_EQ(Snapshot(), Before);
    }
  }
};

TEST_F(LogFileErrorTest, FailuresRaiseTheirTextAndChangeNothing) {
  ExpectFailures({
      {"folder that does not exist", [](const fs::path& D) { return D / "missing" / "m.log"; }, 3,
       "Invalid filename"},
      {"a file where a folder should be",
       [](const fs::path& D) {
         WriteFile(D / "plain", "kept");
         return D / "plain" / "m.log";
       },
       3, "Invalid filename"},
#ifndef _WIN32  // links need a privilege on Windows
      {"a link into a missing folder",
       [](const fs::path& D) {
         fs::create_symlink(D / "missing" / "target.log", D / "link.log");
         return D / "link.log";
       },
       2, "File not found"},
#endif
      {"a path that names a folder",
       [](const fs::path& D) {
         fs::create_directory(D / "sub");
         return D / "sub";
       },
       5, "File access denied"},
#ifdef _WIN32
      // No device there is always full; any other system error is shown by its number.
      {"a name Windows cannot hold", [](const fs::path& D) { return D / "m?.log"; }, 123,
       "I/O error 123"},
#else
      {"disk full", [](const fs::path&) { return fs::path("/dev/full"); }, 28, "I/O error 28"},
#endif
  });
}

TEST_F(LogFileErrorTest, FileModesDenyAccess) {
#ifdef _WIN32
  // The read-only attribute. A folder's read-only attribute does not keep new files out on
  // Windows (only its access list would), so there is no folder case here.
  WriteFile(Dir / "probe", "");
  ::SetFileAttributesW((Dir / "probe").c_str(), FILE_ATTRIBUTE_READONLY);
  const HANDLE Probe = ::CreateFileW((Dir / "probe").c_str(), FILE_APPEND_DATA, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(Probe);
    GTEST_SKIP() << "the read-only attribute is not enforced here (Wine run as root)";
  }
  ExpectFailures({
      {"read-only file",
       [](const fs::path& D) {
         WriteFile(D / "ro.log", "kept\r\n");
         EXPECT_TRUE(::SetFileAttributesW((D / "ro.log").c_str(), FILE_ATTRIBUTE_READONLY));
         return D / "ro.log";
       },
       5, "File access denied"},
  });
#else
  const std::vector<TErrorCase> Cases = {
      {"read-only file",
       [](const fs::path& D) {
         WriteFile(D / "ro.log", "kept\r\n");
         fs::permissions(D / "ro.log", fs::perms::owner_read);
         return D / "ro.log";
       },
       5, "File access denied"},
      {"new file in a read-only folder",
       [](const fs::path& D) {
         fs::create_directory(D / "ro");
         fs::permissions(D / "ro", fs::perms::owner_read | fs::perms::owner_exec);
         return D / "ro" / "m.log";
       },
       5, "File access denied"},
  };
  // Root passes file modes: the cases run as an ordinary user.
  RunAsOrdinaryUser([&] { ExpectFailures(Cases); }, {Dir});
#endif
}

#ifdef _WIN32

TEST_F(LogFileTest, TooManyOpenFiles) {
  GTEST_SKIP() << "Windows has no per-process limit on open files that a test could lower";
}

// While another program holds the file open for writing, each line fails with the sharing
// violation, whatever that program lets others do; once it lets go, appending goes on.
TEST_F(LogFileErrorTest, AnotherWriterKeepsUsOutUntilItLetsGo) {
  std::vector<std::pair<fs::path, HANDLE>> Held;
  const auto HoldOpen = [&Held](DWORD Share) {
    return [&Held, Share](const fs::path& D) {
      WriteFile(D / "held.log", "kept\r\n");
      const HANDLE Other = ::CreateFileW((D / "held.log").c_str(), GENERIC_WRITE, Share, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      EXPECT_NE(Other, INVALID_HANDLE_VALUE);
      Held.emplace_back(D / "held.log", Other);
      return D / "held.log";
    };
  };
  ExpectFailures({
      {"writer that lets others read", HoldOpen(FILE_SHARE_READ), 32, "I/O error 32"},
      {"writer that lets others write", HoldOpen(FILE_SHARE_READ | FILE_SHARE_WRITE), 32,
       "I/O error 32"},
  });
  for (const auto& [File, Other] : Held) {
    ::CloseHandle(Other);
    AppendLogLine(File.string(), "next");
    EXPECT_EQ(ReadFile(File), "kept\r\nnext\r\n");
  }
}

// Others may read the file while a line is written: a reader that allows writers keeps its
// handle across our appends and reads every line.
TEST_F(LogFileTest, AReaderThatAllowsWritersReadsWhileWeAppend) {
  const fs::path File = Dir / "messages.log";
  AppendLogLine(File.string(), "one");
  const HANDLE Reader =
      ::CreateFileW(File.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(Reader, INVALID_HANDLE_VALUE);
  std::string Seen;
  const auto ReadMore = [&] {
    char Buffer[64];
    DWORD Got = 0;
    while (::ReadFile(Reader, Buffer, sizeof Buffer, &Got, nullptr) && Got > 0)
      Seen.append(Buffer, Got);
  };
  ReadMore();
  std::optional<std::string> Error;
  try {
    AppendLogLine(File.string(), "two");
    ReadMore();
    AppendLogLine(File.string(), "three");
    ReadMore();
  } catch (const EInOutError& E) {
    Error = E.what();
  }
  ::CloseHandle(Reader);
  EXPECT_EQ(Error, std::nullopt);
  EXPECT_EQ(Seen, "one\r\ntwo\r\nthree\r\n");
}

#else

TEST_F(LogFileTest, TooManyOpenFiles) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own checks need a free descriptor while the error is raised";
#endif
  // A low limit, filled up with copies of a descriptor, leaves no descriptor for the file.
  std::vector<int> Filler{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
  ASSERT_GE(Filler[0], 0);
  rlimit Old;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &Old), 0);
  rlimit Low = Old;
  Low.rlim_cur = std::min<rlim_t>(Old.rlim_cur, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &Low), 0);
  for (int Fd; (Fd = ::dup(Filler[0])) >= 0;) Filler.push_back(Fd);
  const int DupErrno = errno;
  std::optional<EInOutError> Error;
  try {
    AppendLogLine((Dir / "m.log").string(), "x");
  } catch (const EInOutError& E) {
    Error = E;
  }
  for (const int Fd : Filler) ::close(Fd);
  ::setrlimit(RLIMIT_NOFILE, &Old);

  ASSERT_EQ(DupErrno, EMFILE);
  ASSERT_TRUE(Error.has_value());
  EXPECT_STREQ(Error->what(), "Too many open files");
  EXPECT_EQ(Error->ErrorCode, 4);
  EXPECT_FALSE(fs::exists(Dir / "m.log"));
}

#endif

}  // namespace
