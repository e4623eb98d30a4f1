// A log target that is neither a disk file nor a pipe: a device, which can hold a write for
// as long as its flow control says so.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "LogFileFixture.h"
#include "UnderWine.h"

namespace {

// A device that stops taking bytes, as a serial port does while its flow control holds it back:
// the line fails once its wait is over, instead of holding the window's thread for good. Wine
// shows Linux's devices under Z:, and a new pseudo-terminal takes what its buffers hold (some tens
// of KiB) and then no more; Windows has no such device to hand.
TEST(WindowsDeviceTest, ADeviceThatStopsTakingBytesFailsTheLineOnceItsWaitIsOver) {
  if (!UnderWine()) GTEST_SKIP() << "needs Wine's view of a Linux pseudo-terminal";
  const std::string Device = "Z:\\dev\\ptmx";
  const HANDLE Probe = ::CreateFileW(L"Z:\\dev\\ptmx", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Probe == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no pseudo-terminals here";
  const DWORD Type = ::GetFileType(Probe);
  ::CloseHandle(Probe);
  ASSERT_EQ(Type, static_cast<DWORD>(FILE_TYPE_CHAR));

  // On a thread of its own, left behind if it never ends, so that a write that waits for good
  // fails the test instead of hanging it.
  auto Result = std::make_shared<std::promise<std::optional<std::string>>>();
  auto Done = Result->get_future();
  std::thread([Result, Device] {
    // A MiB, far more than a terminal's buffers hold.
    Result->set_value(AppendError(Device, std::string(size_t{1024} * 1024, 'x')));
  }).detach();
  ASSERT_EQ(Done.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "still waiting after 10 s";
  EXPECT_EQ(Done.get(), "I/O error " + std::to_string(ERROR_TIMEOUT));
}

}  // namespace
