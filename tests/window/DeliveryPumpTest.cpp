// The window's side of the hand-off on a real event loop: every delivery is served, and the
// ones that follow each other closely are served in one turn of the loop, not one each.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DeliveryPump.h"

namespace {

using namespace std::chrono_literals;

struct TCountingHandler final : IDeliveryHandler {
  std::vector<std::string> Texts;  // the window's thread's own
  std::atomic<int> Handled{0};
  void HandleDelivery(uint32_t, std::string_view Text, uint32_t) override {
    Texts.emplace_back(Text);
    Handled.fetch_add(1);
  }
};

// Counts the queued calls that reach the pump: each is a turn of the event loop for it.
struct TQueuedCalls final : QObject {
  int Count = 0;
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::MetaCall) ++Count;
    return false;
  }
};

// The collector's side: each delivery sent and then waited for, a pause between them; with
// Gaps spread across the slice, some deliveries come just as a slice ends. Returns whether
// every one was handled within a second of being posted.
bool SendSpaced(TSyncChannel& Channel, TCountingHandler& Handler,
                const std::vector<std::chrono::microseconds>& Gaps) {
  for (size_t I = 0; I < Gaps.size(); ++I) {
    const std::string Text = "<13>delivery " + std::to_string(I);
    const TDelivery One{WM_SYSLOG_MESSAGE, Text, 0};  // lives until it has been handled
    Channel.Post(std::span<const TDelivery>(&One, 1));
    const auto Deadline = std::chrono::steady_clock::now() + 1s;
    while (Handler.Handled.load() <= static_cast<int>(I)) {
      // Not left waiting: WaitHandled would hang on a delivery nobody serves.
      if (std::chrono::steady_clock::now() > Deadline) return false;
      std::this_thread::sleep_for(100us);
    }
    Channel.WaitHandled();
    std::this_thread::sleep_for(Gaps[I]);
  }
  return true;
}

bool ServeWhileSent(TDeliveryPump& Pump, TCountingHandler& Handler,
         const std::vector<std::chrono::microseconds>& Gaps) {
  bool AllHandled = false;
  std::atomic<bool> Done{false};
  std::thread Collector([&] {
    AllHandled = SendSpaced(*Pump.Channel(), Handler, Gaps);
    Done = true;
  });
  QElapsedTimer Limit;
  Limit.start();
  while (!Done && Limit.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  Collector.join();
  return AllHandled;
}

}  // namespace

TEST(DeliveryPumpTest, DeliveriesInQuickSuccessionShareATurnOfTheEventLoop) {
  TCountingHandler Handler;
  TDeliveryPump Pump(Handler);
  TQueuedCalls Calls;
  Pump.installEventFilter(&Calls);
  constexpr int Count = 40;
  ASSERT_TRUE(ServeWhileSent(Pump, Handler, std::vector<std::chrono::microseconds>(Count, 1ms)));
  ASSERT_EQ(Handler.Texts.size(), size_t{Count});
  for (int I = 0; I < Count; ++I)
    EXPECT_EQ(Handler.Texts[static_cast<size_t>(I)], "<13>delivery " + std::to_string(I));
  // A delivery a millisecond after the last is taken by the slice that served the last.
  EXPECT_LT(Calls.Count, Count / 2) << "queued calls for " << Count << " deliveries";
}

TEST(DeliveryPumpTest, ADeliveryAsTheSliceEndsIsStillServed) {
  TCountingHandler Handler;
  TDeliveryPump Pump(Handler);
  // Pauses from well inside the slice to past it, so that deliveries land on both sides of
  // its end, and on it.
  std::vector<std::chrono::microseconds> Gaps;
  for (int I = 0; I < 120; ++I) Gaps.push_back(std::chrono::microseconds(20000 + (I * 397) % 20000));
  EXPECT_TRUE(ServeWhileSent(Pump, Handler, Gaps)) << "a delivery waited for the next one";
  EXPECT_EQ(Handler.Texts.size(), Gaps.size());
}
