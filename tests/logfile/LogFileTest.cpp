// The message log file with real files in a temporary folder.
#include "LogFile.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AsOrdinaryUser.h"
#include "NamedPipe.h"
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

std::string AllBytes(int From) {
  std::string S;
  for (int B = From; B < 256; ++B) S += static_cast<char>(B);
  return S;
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

// The error a call raised, if any.
std::optional<std::string> AppendError(const fs::path& File, std::string_view Text) {
  try {
    AppendLogLine(File.string(), Text);
    return std::nullopt;
  } catch (const EInOutError& E) {
    return E.what();
  }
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

// One instance of a Windows named pipe, the server's (reading) end, connected to whoever
// opens the name next. The log opens the pipe for each line, so each line takes an instance.
class TPipeInstance {
 public:
  TPipeInstance(const std::wstring& Name, DWORD Buffer) {
    Server = ::CreateNamedPipeW(Name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                PIPE_UNLIMITED_INSTANCES, 0, Buffer, 0, nullptr);
    Connect.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (Server != INVALID_HANDLE_VALUE) ::ConnectNamedPipe(Server, &Connect);
  }
  ~TPipeInstance() {
    Leave();
    ::CloseHandle(Connect.hEvent);
  }
  TPipeInstance(const TPipeInstance&) = delete;
  TPipeInstance& operator=(const TPipeInstance&) = delete;
  bool IsOpen() const { return Server != INVALID_HANDLE_VALUE; }
  void Leave() {
    if (Server != INVALID_HANDLE_VALUE) ::CloseHandle(Server);
    Server = INVALID_HANDLE_VALUE;
  }
  // The bytes a writer has queued, also those of a write still waiting for room.
  DWORD Queued() const {
    DWORD Available = 0;
    return ::PeekNamedPipe(Server, nullptr, 0, nullptr, &Available, nullptr) ? Available : 0;
  }
  // Everything queued, without waiting for more.
  std::string Drain() const {
    std::string Seen;
    for (DWORD Available; (Available = Queued()) > 0;) {
      std::string Buffer(Available, '\0');
      OVERLAPPED Read{};
      Read.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
      DWORD Got = 0;
      if ((::ReadFile(Server, Buffer.data(), Available, nullptr, &Read) ||
           ::GetLastError() == ERROR_IO_PENDING) &&
          ::GetOverlappedResult(Server, &Read, &Got, TRUE))
        Seen.append(Buffer, 0, Got);
      ::CloseHandle(Read.hEvent);
      if (Got == 0) break;
    }
    return Seen;
  }

 private:
  HANDLE Server = INVALID_HANDLE_VALUE;
  OVERLAPPED Connect{};
};

// A named pipe as the log, whose reader stops reading: a line the pipe has no room for fails
// within a short wait instead of holding the window's thread, and leaves nothing in the pipe;
// a reader that leaves while a line waits ends that wait with "broken pipe". The pipe holds
// 4 KiB; a longer line waits for its reader.
TEST_F(LogFileTest, WindowsNamedPipeWhoseReaderStallsOrLeavesNeverHoldsTheWrite) {
  const std::wstring Name =
      L"\\\\.\\pipe\\quillmere-log-" + std::to_wstring(::GetCurrentProcessId());
  const std::string Path(Name.begin(), Name.end());
  const std::string Long(10000, 'L');
  // Bounded, so that a write that waits for good fails the test instead of hanging it: past
  // the bound the reader leaves, which ends such a write.
  const auto AppendBounded = [&](TPipeInstance& Reader, const std::string& Text) {
    auto Waiting = std::async(std::launch::async, [&] { return AppendError(Path, Text); });
    if (Waiting.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      Reader.Leave();
      Waiting.get();
      return std::optional<std::string>("still waiting after 10 s");
    }
    return Waiting.get();
  };

  TPipeInstance First(Name, 4096), Stalled(Name, 4096);
  ASSERT_TRUE(First.IsOpen() && Stalled.IsOpen());
  EXPECT_EQ(AppendBounded(First, "fits"), std::nullopt);
  EXPECT_EQ(AppendBounded(Stalled, Long), "I/O error " + std::to_string(ERROR_TIMEOUT));
  EXPECT_EQ(First.Drain(), "fits\r\n");
  EXPECT_EQ(Stalled.Drain(), "") << "a line given up left a piece in the pipe";

  // The reader leaves once the line waits (its bytes are queued). A machine too busy to let
  // it leave within the line's wait makes the line fail for want of room: then the step is
  // tried again with a reader of its own.
  std::optional<std::string> Error;
  for (int Try = 0; Try < 5; ++Try) {
    TPipeInstance Leaving(Name, 4096);
    ASSERT_TRUE(Leaving.IsOpen());
    auto Waiting = std::async(std::launch::async, [&] { return AppendError(Path, Long); });
    for (int N = 0; N < 10000 && Leaving.Queued() == 0; ++N)
      if (Waiting.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) break;
    Leaving.Leave();
    Error = Waiting.get();
    if (Error != "I/O error " + std::to_string(ERROR_TIMEOUT)) break;
  }
  EXPECT_EQ(Error, "I/O error " + std::to_string(ERROR_BROKEN_PIPE));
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

// Some users feed another program through a named pipe. Nobody reading must not hang the
// window's thread: the append fails at once. With a reader, every line arrives.
TEST_F(LogFileTest, NamedPipeWorksWithAReaderAndFailsWithoutOne) {
  const fs::path Pipe = Dir / "feed";
  ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
  EXPECT_EQ(AppendError(Pipe, "nobody reads"), "I/O error " + std::to_string(ENXIO));
  fs::remove(Pipe);

  TNamedPipe Fifo(Pipe);
  ASSERT_TRUE(Fifo.IsOpen());
  EXPECT_EQ(AppendError(Pipe, "one"), std::nullopt);
  EXPECT_EQ(AppendError(Pipe, "two"), std::nullopt);
  EXPECT_EQ(Fifo.Drain(), "one\r\ntwo\r\n");
}

// A reader that stops reading fills the pipe. A line that finds no room fails within a short
// wait, instead of holding the window's thread until the reader reads again; the lines in
// the pipe are whole, including long ones, and once the reader reads again, so are the next.
// Lines of one size, then short ones: the pipe ends up full to its last page.
TEST_F(LogFileTest, PipeWhoseReaderStallsFailsAfterAShortWaitAndStaysWhole) {
  for (const size_t Size : {size_t{10}, size_t{10000}}) {
    SCOPED_TRACE(Size);
    TNamedPipe Fifo(Dir / ("feed" + std::to_string(Size)));
    ASSERT_TRUE(Fifo.IsOpen());
    ASSERT_TRUE(Fifo.SetCapacity(64 * 1024));
    // Bounded so that a write that waits for good fails the test instead of hanging it:
    // past the bound the filling stops and the pipe is emptied, which releases such a write.
    std::atomic<bool> Stop = false;
    auto Filling = std::async(std::launch::async, [&] {
      std::vector<std::string> Lines, Errors;
      for (const size_t Each : {Size, size_t{10}}) {
        while (!Stop) {
          const std::string Line = std::to_string(Lines.size()) + ":" + std::string(Each, 'x');
          if (auto Error = AppendError(Fifo.Path, Line)) {
            Errors.push_back(*Error);
            break;
          }
          Lines.push_back(Line);
        }
      }
      if (Stop) Errors.push_back("still waiting after 10 s");
      return std::make_pair(Lines, Errors);
    });
    if (Filling.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      Stop = true;
      while (Filling.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        Fifo.Drain();
    }
    const std::string InPipe = Fifo.Drain();
    const auto [Written, Errors] = Filling.get();
    const std::string Again = "I/O error " + std::to_string(EAGAIN);
    EXPECT_EQ(Errors, std::vector<std::string>(2, Again));
    if (Size > 10) {
      const auto Long = std::count_if(Written.begin(), Written.end(),
                                      [&](const std::string& L) { return L.size() > Size; });
      EXPECT_GE(Long, 2) << "a long line waited for an empty pipe";
    }
    EXPECT_GT(InPipe.size(), 64u * 1024 - 4096) << "the pipe was not full";
    std::string Expected;
    for (const auto& Line : Written) Expected += Line + "\r\n";
    EXPECT_EQ(InPipe.size(), Expected.size());
    EXPECT_TRUE(InPipe == Expected) << "the pipe holds a piece of a line";

    EXPECT_EQ(AppendError(Fifo.Path, "after"), std::nullopt);
    EXPECT_EQ(Fifo.Drain(), "after\r\n");
  }
}

// Lines queued one page each, a reader that reads part of them and stalls: the pipe's free
// bytes would take a long line, its free pages not. The long line is written whole or not at
// all, never a piece that the reader would later run into the next line; once the reader has
// emptied the pipe, it goes in whole.
TEST_F(LogFileTest, LongLineIntoAPartlyReadPipeIsWrittenWholeOrNotAtAll) {
  struct TCase {
    size_t Queued, Long, ReadFirst;
  };
  const TCase Cases[] = {
      {3000, 5000, 4000}, {3000, 9000, 7000}, {3000, 5000, 0}, {3000, 9000, 3002},
      {1000, 20000, 2500}, {100, 9000, 50},
  };
  for (const auto& [QueuedSize, LongSize, ReadFirst] : Cases) {
    SCOPED_TRACE(std::to_string(QueuedSize) + " queued, " + std::to_string(LongSize) +
                 " long, " + std::to_string(ReadFirst) + " read");
    TNamedPipe Fifo(Dir / ("feed" + std::to_string(QueuedSize) + "-" + std::to_string(LongSize) +
                           "-" + std::to_string(ReadFirst)));
    ASSERT_TRUE(Fifo.IsOpen());
    ASSERT_TRUE(Fifo.SetCapacity(64 * 1024));
    std::string Queued;
    for (int N = 0; N < 16; ++N) {
      const std::string Line = std::to_string(N) + std::string(QueuedSize - 2, 'q');
      ASSERT_EQ(AppendError(Fifo.Path, Line), std::nullopt);
      Queued += Line + "\r\n";
    }
    const std::string Read = Fifo.Read(ReadFirst);
    const std::string Long(LongSize, 'L');
    const auto Error = AppendError(Fifo.Path, Long);
    if (Error) {
      EXPECT_EQ(*Error, "I/O error " + std::to_string(EAGAIN));
    }
    const std::string Expected = Queued + (Error ? "" : Long + "\r\n");
    const std::string Seen = Read + Fifo.Drain();
    EXPECT_EQ(Seen.size(), Expected.size());
    EXPECT_TRUE(Seen == Expected) << "the pipe holds a piece of the long line";

    EXPECT_EQ(AppendError(Fifo.Path, Long), std::nullopt);
    EXPECT_TRUE(Fifo.Drain() == Long + "\r\n");
  }
}

// A line appended on a thread of its own, whose system thread id is known.
struct TAppendOnThread {
  TAppendOnThread(const fs::path& File, std::string Text) {
    Result = std::async(std::launch::async, [this, File, Text = std::move(Text)] {
      Tid = ::gettid();
      return AppendError(File, Text);
    });
  }
  // Until the line's write waits for room in Fifo (the thread holds the pipe open and
  // sleeps) or the call has ended; true in the first case.
  bool WaitsForRoom(const TNamedPipe& Fifo) {
    for (int N = 0; N < 100000; ++N) {
      if (Result.wait_for(std::chrono::microseconds(50)) == std::future_status::ready) return false;
      if (Tid != 0 && Sleeping() && Fifo.WriterHasItOpen()) return true;
    }
    return false;
  }
  bool Sleeping() const {
    std::ifstream Stat("/proc/self/task/" + std::to_string(Tid) + "/stat");
    std::string Line;
    std::getline(Stat, Line);
    const auto Close = Line.rfind(')');  // the state follows the name in parentheses
    return Close != std::string::npos && Line.size() > Close + 2 && Line[Close + 2] == 'S';
  }
  std::atomic<pid_t> Tid = 0;
  std::future<std::optional<std::string>> Result;
};

// A line that waited out the whole wait proves nothing about the next one: a reader that
// paused and reads again gets the next line after the usual wait for room, not an error at
// once. The pipe is filled in whole pages, so that only a read makes room for a line.
TEST_F(LogFileTest, PipeThatStalledOnceStillGetsTheNextLineWhenItReadsAgain) {
  TNamedPipe Fifo(Dir / "feed");
  ASSERT_TRUE(Fifo.IsOpen());
  const int Filler = ::open(Fifo.Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(Filler, 0);
  const std::string Page(4096, 'p');
  size_t Filled = 0, Read = 0;
  const auto FillUp = [&] {
    while (::write(Filler, Page.data(), Page.size()) > 0) Filled += Page.size();
  };
  FillUp();
  const std::string Line(1000, 'x');
  const std::string Again = "I/O error " + std::to_string(EAGAIN);
  EXPECT_EQ(AppendError(Fifo.Path, Line), Again);

  // The reader reads a page once the next line's write waits for room. A machine too busy to
  // read within the line's wait makes that line fail too: then the step is tried again,
  // with the pipe full again.
  std::optional<std::string> Error;
  for (int Try = 0; Try < 5; ++Try) {
    FillUp();
    TAppendOnThread Next(Fifo.Path, Line);
    if (Next.WaitsForRoom(Fifo)) Read += Fifo.Read(Page.size()).size();
    Error = Next.Result.get();
    if (Error != Again) break;
  }
  ::close(Filler);
  EXPECT_EQ(Error, std::nullopt);
  EXPECT_TRUE(Fifo.Drain() == std::string(Filled - Read, 'p') + Line + "\r\n");
}

// The program ignores SIGPIPE (as here), so a reader that leaves while a line waits for room
// makes the write fail with the system's "broken pipe" code instead of ending the process.
TEST_F(LogFileTest, PipeWhoseReaderLeavesFailsWithBrokenPipe) {
  const auto OldHandler = std::signal(SIGPIPE, SIG_IGN);
  // A short line waits for any room, a long one for room for all of it.
  for (const std::string& Last : {std::string("last"), std::string(10000, 'y')}) {
    SCOPED_TRACE(Last.size());
    std::optional<std::string> Error;
    // The reader leaves once the line's write waits for room (before, the open would fail
    // instead). A machine too busy to let it leave within the line's wait makes the line
    // fail for want of room: then the case is tried again with a reader of its own.
    for (int Try = 0; Try < 5; ++Try) {
      TNamedPipe Fifo(Dir / ("feed" + std::to_string(Last.size()) + "-" + std::to_string(Try)));
      ASSERT_TRUE(Fifo.IsOpen());
      const int Filler = ::open(Fifo.Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(Filler, 0);
      const std::string Fill(512, 'x');
      while (::write(Filler, Fill.data(), Fill.size()) > 0) {
      }
      ::close(Filler);
      TAppendOnThread Waiting(Fifo.Path, Last);
      if (Waiting.WaitsForRoom(Fifo)) Fifo.Leave();
      Error = Waiting.Result.get();
      if (Error != "I/O error " + std::to_string(EAGAIN)) break;
    }
    EXPECT_EQ(Error, "I/O error " + std::to_string(EPIPE));
  }
  std::signal(SIGPIPE, OldHandler);
}

#endif

}  // namespace
