// A FIFO (named pipe) as the log, with its reader in the test's own process.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LogFileFixture.h"
#include "NamedPipe.h"

namespace {

// A pipe's slots are the system's pages; the pipes below hold 16 of them, Linux's default.
const size_t Page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
const size_t Slots = 16;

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
    ASSERT_TRUE(Fifo.SetCapacity(static_cast<int>(Slots * Page)));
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
    EXPECT_GT(InPipe.size(), (Slots - 1) * Page) << "the pipe was not full";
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
      {3000, 5000, 4000}, {3000, 9000, 7000},  {3000, 5000, 0},
      {3000, 9000, 3002}, {1000, 20000, 2500}, {100, 9000, 50},
  };
  for (const auto& [QueuedSize, LongSize, ReadFirst] : Cases) {
    SCOPED_TRACE(std::to_string(QueuedSize) + " queued, " + std::to_string(LongSize) + " long, " +
                 std::to_string(ReadFirst) + " read");
    TNamedPipe Fifo(Dir / ("feed" + std::to_string(QueuedSize) + "-" + std::to_string(LongSize) +
                           "-" + std::to_string(ReadFirst)));
    ASSERT_TRUE(Fifo.IsOpen());
    ASSERT_TRUE(Fifo.SetCapacity(static_cast<int>(Slots * Page)));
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

// The queued bytes laid out over as many slots as the rule allows for them (FifoRoom.cpp): a
// byte in the slot being read, pairs of a byte and a page, and two bytes in the last slot, too
// full to take a line's part past its whole pages. The line as long as the free slots is
// written whole; a line a page less a byte longer, or a page longer, needs a slot more than is
// free and waits out its wait with nothing of it in the pipe. A rule that rounded a line's pages
// down, or counted fewer slots for the queued bytes, would let such a line in part-way.
TEST_F(LogFileTest, LinesAtTheEdgeOfTheFreeSlotsAreWrittenWholeOrNotAtAll) {
  const size_t Pairs = 3, Free = Slots - (1 + 2 * Pairs + 1);
  const struct {
    const char* Name;
    size_t Size;  // with its CR LF
    bool Fits;
  } Cases[] = {
      {"as long as the free slots", Free * Page, true},
      {"a page less a byte longer", (Free + 1) * Page - 1, false},
      {"a page longer", (Free + 1) * Page, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNamedPipe Fifo(Dir / ("feed" + std::to_string(C.Size)));
    ASSERT_TRUE(Fifo.IsOpen());
    ASSERT_TRUE(Fifo.SetCapacity(static_cast<int>(Slots * Page)));
    const int Writer = ::open(Fifo.Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(Writer, 0);
    std::string Queued;
    const auto Put = [&](size_t Count, char Byte) {
      const std::string Bytes(Count, Byte);
      EXPECT_EQ(::write(Writer, Bytes.data(), Count), static_cast<ssize_t>(Count));
      Queued += Bytes;
    };
    Put(Page, 'a');
    for (size_t N = 0; N < Pairs; ++N) {
      Put(1, 'b');
      Put(Page, 'c');
    }
    Put(2, 'd');
    ::close(Writer);
    const std::string Read = Fifo.Read(Page - 1);

    const std::string Text(C.Size - 2, 'L');
    const auto Error = AppendError(Fifo.Path, Text);
    EXPECT_EQ(Error, C.Fits ? std::nullopt
                            : std::optional<std::string>("I/O error " + std::to_string(EAGAIN)));
    const std::string Seen = Read + Fifo.Drain();
    const std::string Expected = Queued + (Error ? "" : Text + "\r\n");
    EXPECT_EQ(Seen.size(), Expected.size());
    EXPECT_TRUE(Seen == Expected) << "the pipe holds a piece of the line";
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
  const std::string Pages(Page, 'p');
  size_t Filled = 0, Read = 0;
  const auto FillUp = [&] {
    while (::write(Filler, Pages.data(), Pages.size()) > 0) Filled += Pages.size();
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
    if (Next.WaitsForRoom(Fifo)) Read += Fifo.Read(Pages.size()).size();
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

}  // namespace
