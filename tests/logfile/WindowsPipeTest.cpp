// A Windows named pipe as the log, with its reader in the test's own process.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "LogFileFixture.h"
#include "PipeInstance.h"

namespace {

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

}  // namespace
