#include "SyncChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

#include "DeliveryRecorder.h"

namespace {

using namespace std::chrono_literals;

// Bounded, so a broken hand-off fails instead of hanging.
template <typename F>
bool WaitFor(F&& Condition, std::chrono::milliseconds Limit = 5000ms) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  // The condition is tested before the deadline, so one that already holds succeeds whatever the
  // limit.
  while (!Condition()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class SyncChannelTest : public ::testing::Test {
 protected:
  TDeliveryRecorder Recorder;
  std::atomic<int> Wakes{0};
  std::atomic<std::thread::id> WakeThread{};
  // Declared last because its callback writes Wakes and WakeThread: they are built before the
  // channel and destroyed after it.
  TSyncChannel Channel{Recorder, [this] {
                         WakeThread = std::this_thread::get_id();
                         ++Wakes;
                       }};
};

TEST_F(SyncChannelTest, SendBlocksUntilTheReceiverHasHandledTheWholeBatchInOrder) {
  EXPECT_FALSE(Channel.ServePending());
  bool PendingInsideHandler = true;
  // The handlers run unlocked: asking the channel from inside must not deadlock.
  Recorder.OnDelivery = [&](const TDeliveryRecord&) {
    PendingInsideHandler = PendingInsideHandler && Channel.HasPending();
  };

  std::atomic<bool> Returned{false};
  size_t HandledWhenReturned = 0;
  std::thread::id SenderId;
  std::thread Sender([&] {
    SenderId = std::this_thread::get_id();
    const std::string First = "<13>first, on the sender's stack", Second = "<14>second";
    const TDelivery Batch[] = {{WM_SYSLOG_MESSAGE, First, 0x0100007F},
                               {WM_SYSLOG_MESSAGE, "", 0},
                               {WM_SYSLOG_MESSAGE, Second, 0x0A01A8C0}};
    Channel.Send(Batch);
    HandledWhenReturned = Recorder.Records.size();
    Returned = true;
  });

  ASSERT_TRUE(WaitFor([&] { return Channel.HasPending(); }));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(Returned.load()) << "Send returned before anything was handled";
  EXPECT_TRUE(Channel.ServePending());
  Sender.join();

  EXPECT_EQ(HandledWhenReturned, 3u) << "Send returned before the batch's last delivery";
  EXPECT_FALSE(PendingInsideHandler);
  ASSERT_EQ(Recorder.Records.size(), 3u);
  EXPECT_EQ(Recorder.Records[0].Text, "<13>first, on the sender's stack");
  EXPECT_EQ(Recorder.Records[0].Param, 0x0100007Fu);
  EXPECT_EQ(Recorder.Records[1].Text, "");
  EXPECT_EQ(Recorder.Records[1].Param, 0u);
  EXPECT_EQ(Recorder.Records[2].Text, "<14>second");
  EXPECT_EQ(Recorder.Records[2].Param, 0x0A01A8C0u);
  for (const TDeliveryRecord& Record : Recorder.Records) EXPECT_EQ(Record.Msg, WM_SYSLOG_MESSAGE);
  EXPECT_EQ(Wakes.load(), 1) << "one wake-up per batch";
  EXPECT_EQ(WakeThread.load(), SenderId);
  EXPECT_FALSE(Channel.ServePending());

  Channel.Send(std::span<const TDelivery>());  // nothing to hand over: returns at once
  EXPECT_EQ(Wakes.load(), 1);
}

TEST_F(SyncChannelTest, PostReturnsAtOnceAndTheNextPostWaitsForTheHandling) {
  std::atomic<int> Step{0};
  std::thread Sender([&] {
    const TDelivery First[] = {{WM_SYSLOG_MESSAGE, "first", 1}, {WM_SYSLOG_MESSAGE, "also", 1}};
    Channel.Post(First);
    Step = 1;  // back before anything was handled
    Channel.Post(std::span<const TDelivery>(&First[0], 1));
    Step = 2;
    Channel.WaitHandled();
    Step = 3;
  });

  ASSERT_TRUE(WaitFor([&] { return Step.load() == 1; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Step.load(), 1) << "a batch was posted over one not yet handled";
  ASSERT_TRUE(Channel.ServePending());
  ASSERT_TRUE(WaitFor([&] { return Step.load() == 2; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Step.load(), 2) << "WaitHandled returned before the handling";
  ASSERT_TRUE(Channel.ServePending());
  Sender.join();

  EXPECT_EQ(Step.load(), 3);
  ASSERT_EQ(Recorder.Records.size(), 3u);
  EXPECT_EQ(Recorder.Records[1].Text, "also");
  EXPECT_EQ(Recorder.Records[2].Text, "first");
  EXPECT_EQ(Wakes.load(), 2);
}

TEST_F(SyncChannelTest, AFailingHandlerInsideABatchLetsTheRestBeHandledAndReleasesTheSender) {
  Recorder.OnDelivery = [](const TDeliveryRecord& Record) {
    if (Record.Text == "fails") throw std::runtime_error("handler failed");
  };
  std::thread Sender([&] {
    const TDelivery Batch[] = {{WM_SYSLOG_MESSAGE, "before", 1},
                               {WM_SYSLOG_MESSAGE, "fails", 2},
                               {WM_SYSLOG_MESSAGE, "after", 3}};
    Channel.Send(Batch);
  });

  ASSERT_TRUE(WaitFor([&] { return Channel.HasPending(); }));
  EXPECT_THROW(Channel.ServePending(), std::runtime_error);
  Sender.join();  // hangs (and times out) if the batch was not marked handled
  ASSERT_EQ(Recorder.Records.size(), 3u);
  EXPECT_EQ(Recorder.Records[2].Text, "after");
  EXPECT_FALSE(Channel.HasPending());
}

TEST_F(SyncChannelTest, ServeUntilHandlesEveryBatchAndReturnsOnNotify) {
  std::atomic<bool> Done{false};
  std::thread Sender([&] {
    Channel.Send(WM_SYSLOG_MESSAGE, "one", 1);
    const TDelivery Two[] = {{WM_SYSLOG_MESSAGE, "two", 1}, {WM_SYSLOG_MESSAGE, "three", 1}};
    Channel.Send(Two);
    Channel.Send(WM_SYSLOG_ERROR, "four", 0);
    Done = true;
    Channel.Notify();
  });

  Channel.ServeUntil([&] { return Done.load(); });
  Sender.join();

  ASSERT_EQ(Recorder.Records.size(), 4u);
  EXPECT_EQ(Recorder.Records[0].Text, "one");
  EXPECT_EQ(Recorder.Records[2].Text, "three");
  EXPECT_EQ(Recorder.Records[3].Msg, WM_SYSLOG_ERROR);
}

TEST_F(SyncChannelTest, ServeWhileArrivingTakesTheBatchesThatFollowAndThenReturns) {
  EXPECT_EQ(Channel.ServeWhileArriving(std::chrono::steady_clock::now() + 1s), 0)
      << "nothing waits";

  constexpr int Count = 50;
  // Back to back: each Send must still return only once its own batch was handled, the
  // text on its stack read in full.
  int ReturnedEarly = 0;
  std::thread Sender([&] {
    for (int I = 0; I < Count; ++I) {
      std::string Text = std::to_string(I);
      Channel.Send(WM_SYSLOG_MESSAGE, Text, 0);
      if (Recorder.Records.size() != static_cast<size_t>(I) + 1) ++ReturnedEarly;
      Text.assign("overwritten after the hand-off");
    }
  });
  ASSERT_TRUE(WaitFor([&] { return Channel.HasPending(); }));
  int Served = 0;
  while (Served < Count) {
    const int Burst = Channel.ServeWhileArriving(std::chrono::steady_clock::now() + 2s);
    ASSERT_GT(Burst, 0);
    Served += Burst;
  }
  Sender.join();
  EXPECT_EQ(ReturnedEarly, 0);
  EXPECT_EQ(Served, Count);
  ASSERT_EQ(Recorder.Records.size(), static_cast<size_t>(Count));
  for (int I = 0; I < Count; ++I)
    EXPECT_EQ(Recorder.Records[static_cast<size_t>(I)].Text, std::to_string(I));
}

}  // namespace
