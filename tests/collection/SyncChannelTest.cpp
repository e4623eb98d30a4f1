/*
 * Checks the hand-off of deliveries from a sending thread to the thread that serves them. Each
 * test with a sender runs it beside the test thread, which does the serving, and joins it before
 * the final checks of the records. Where a test serves by single calls or bursts, it first waits
 * for a pending delivery or a step counter, since serving an empty channel returns at once.
 */
#include "SyncChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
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

TEST_F(SyncChannelTest, SendBlocksUntilTheReceiverHasHandledIt) {
  EXPECT_FALSE(Channel.ServePending());
  // Starts true, so a handler that never ran fails the check as well.
  bool PendingInsideHandler = true;
  // The handler runs unlocked: asking the channel from inside must not deadlock.
  Recorder.OnDelivery = [&](const TDeliveryRecord&) {
    PendingInsideHandler = Channel.HasPending();
  };

  std::atomic<bool> Returned{false};
  // A plain variable is enough, as it is read only after the join; Returned is read while the
  // sender still runs and must be atomic.
  std::thread::id SenderId;
  std::thread Sender([&] {
    SenderId = std::this_thread::get_id();
    const std::string Text = "<13>text on the sender's stack";
    Channel.Send(WM_SYSLOG_MESSAGE, Text, 0x0100007F);
    Returned = true;
  });

  ASSERT_TRUE(WaitFor([&] { return Channel.HasPending(); }));
  // No race here: nothing has served the delivery yet, so a correct Send cannot have returned.
  EXPECT_FALSE(Returned.load());
  EXPECT_TRUE(Channel.ServePending());
  Sender.join();

  EXPECT_TRUE(Returned.load());
  EXPECT_FALSE(PendingInsideHandler);
  ASSERT_EQ(Recorder.Records.size(), 1u);
  EXPECT_EQ(Recorder.Records[0].Msg, WM_SYSLOG_MESSAGE);
  EXPECT_EQ(Recorder.Records[0].Text, "<13>text on the sender's stack");
  EXPECT_EQ(Recorder.Records[0].Param, 0x0100007Fu);
  EXPECT_EQ(Wakes.load(), 1);
  // The wake callback runs on the sending thread, not on the one that serves.
  EXPECT_EQ(WakeThread.load(), SenderId);
  EXPECT_FALSE(Channel.ServePending());
}

TEST_F(SyncChannelTest, PostReturnsAtOnceAndTheNextPostWaitsForTheHandling) {
  std::atomic<int> Step{0};
  std::thread Sender([&] {
    Channel.Post(WM_SYSLOG_MESSAGE, "first", 1);
    Step = 1;  // back before anything was handled
    Channel.Post(WM_SYSLOG_MESSAGE, "second", 2);
    Step = 2;
    Channel.WaitServed();
    Step = 3;
  });

  ASSERT_TRUE(WaitFor([&] { return Step.load() == 1; }));
  // Gives a wrong second Post time to slip through. A correct channel stays at step 1 however long
  // this lasts.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Step.load(), 1) << "a second delivery was posted over one not yet handled";
  ASSERT_TRUE(Channel.ServePending());
  // Serving "first" frees the second Post, which moves Step to 2; the sender then blocks in
  // WaitServed until "second" is served.
  ASSERT_TRUE(WaitFor([&] { return Step.load() == 2; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Step.load(), 2) << "WaitServed returned before the handling";
  ASSERT_TRUE(Channel.ServePending());
  Sender.join();

  EXPECT_EQ(Step.load(), 3);
  ASSERT_EQ(Recorder.Records.size(), 2u);
  EXPECT_EQ(Recorder.Records[0].Text, "first");
  EXPECT_EQ(Recorder.Records[1].Text, "second");
  EXPECT_EQ(Recorder.Records[1].Param, 2u);
  EXPECT_EQ(Wakes.load(), 2);
}

TEST_F(SyncChannelTest, AFailingHandlerStillReleasesTheSender) {
  Recorder.OnDelivery = [](const TDeliveryRecord&) { throw std::runtime_error("handler failed"); };
  std::thread Sender([&] { Channel.Send(WM_SYSLOG_ERROR, "boom", 0); });

  ASSERT_TRUE(WaitFor([&] { return Channel.HasPending(); }));
  // The handler's exception comes out on the serving thread; the sender only sees its Send return.
  EXPECT_THROW(Channel.ServePending(), std::runtime_error);
  Sender.join();  // hangs (and times out) if the delivery was not marked served
  EXPECT_FALSE(Channel.HasPending());
}

TEST_F(SyncChannelTest, ServeUntilHandlesEveryDeliveryAndReturnsOnNotify) {
  std::atomic<bool> Done{false};
  std::thread Sender([&] {
    for (const char* Text : {"one", "two", "three"}) Channel.Send(WM_SYSLOG_MESSAGE, Text, 1);
    // Set before Notify, so that the woken ServeUntil finds its condition true.
    Done = true;
    Channel.Notify();
  });

  Channel.ServeUntil([&] { return Done.load(); });
  Sender.join();

  ASSERT_EQ(Recorder.Records.size(), 3u);
  EXPECT_EQ(Recorder.Records[0].Text, "one");
  EXPECT_EQ(Recorder.Records[2].Text, "three");
}

TEST_F(SyncChannelTest, ServeBurstTakesBackToBackDeliveriesInOneCall) {
  EXPECT_EQ(Channel.ServeBurst(std::chrono::steady_clock::now() + 1s, 1s), 0);  // nothing waits

  constexpr int Count = 200;
  // Back to back: each Send must still return only once its own delivery was handled, the
  // text on its stack read in full.
  int ReturnedEarly = 0;
  std::thread Sender([&] {
    for (int I = 0; I < Count; ++I) {
      std::string Text = std::to_string(I);
      Channel.Send(WM_SYSLOG_MESSAGE, Text, 0);
      // Read without a lock: this Send has returned, and only the next one can add a record. After
      // the third Send (I = 2) there must be exactly three.
      if (Recorder.Records.size() != static_cast<size_t>(I) + 1) ++ReturnedEarly;
      // A channel that read the text after releasing the sender would record this instead of the
      // number, which the last loop would show.
      Text.assign("overwritten after the hand-off");
    }
  });
  ASSERT_TRUE(WaitFor([&] { return Channel.HasPending(); }));
  // A generous linger: every next delivery follows long before it runs out.
  int Served = 0;
  // A burst may end early when the sender is slow to follow, so the counts are summed over as many
  // calls as it takes.
  while (Served < Count) {
    const int Burst = Channel.ServeBurst(std::chrono::steady_clock::now() + 10s, 200ms);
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
