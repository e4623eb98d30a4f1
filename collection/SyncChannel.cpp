#include "SyncChannel.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// While deliveries stream, the other side answers within microseconds: the collector's
// next datagram is already queued, and the window handles one in tens of microseconds.
// Waiting that long awake spares both threads a sleep and a wake-up per datagram. Only
// a side that has just seen such a quick answer waits awake, and never longer than this,
// so a quiet or slowly fed program sleeps as before.
constexpr std::chrono::microseconds AwakeLimit{50};

template <typename F>
bool WaitAwake(F&& Ready, Clock::duration Limit) {
  const auto Start = Clock::now();
  for (;;) {
    if (Ready()) return true;
    if (Clock::now() - Start >= Limit) return false;
    std::this_thread::yield();
  }
}

}  // namespace

TSyncChannel::TSyncChannel(IDeliveryHandler& Handler, std::function<void()> Wake)
    : FHandler(Handler), FWake(std::move(Wake)) {}

void TSyncChannel::Post(uint32_t Msg, std::string_view Text, uint32_t Param) {
  WaitServed();  // one delivery in flight: its slot is free once it has been handled
  {
    std::lock_guard<std::mutex> Lock(FPostMutex);
    FSlot = {Msg, Text, Param};
    FPending.store(&FSlot, std::memory_order_release);
  }
  ++FPostedCount;
  FPostedAt = Clock::now();
  FPosted.notify_one();
  if (FWake) FWake();
}

void TSyncChannel::WaitServed() {
  const auto Served = [&] {
    return FServedCount.load(std::memory_order_acquire) == FPostedCount;
  };
  if (Served()) return;
  // Back right after posting: the receiver is likely streaming and about to answer.
  const bool Stream = Clock::now() - FPostedAt < AwakeLimit;
  if (Stream && WaitAwake(Served, AwakeLimit)) return;
  std::unique_lock<std::mutex> Lock(FServeMutex);
  FServed.wait(Lock, Served);
}

void TSyncChannel::Send(uint32_t Msg, std::string_view Text, uint32_t Param) {
  Post(Msg, Text, Param);
  WaitServed();
}

bool TSyncChannel::ServePending() {
  if (FPending.load(std::memory_order_acquire) == nullptr) return false;
  std::unique_lock<std::mutex> Lock(FPostMutex);
  if (FPending.load(std::memory_order_relaxed) == nullptr) return false;
  Serve(Lock);
  return true;
}

int TSyncChannel::ServeBurst(Clock::time_point Until, std::chrono::microseconds Linger) {
  const auto Arrived = [&] { return FPending.load(std::memory_order_acquire) != nullptr; };
  int Served = 0;
  for (;;) {
    if (!Arrived()) {
      if (Served == 0) break;
      const auto Now = Clock::now();
      if (Now >= Until) break;
      const auto Deadline = std::min(Now + Linger, Until);
      if (!(FStream && WaitAwake(Arrived, std::min<Clock::duration>(AwakeLimit, Deadline - Now)))) {
        std::unique_lock<std::mutex> Lock(FPostMutex);
        if (!FPosted.wait_until(Lock, Deadline, Arrived)) {
          FStream = false;
          break;
        }
      }
      FStream = Clock::now() - Now < AwakeLimit;
    }
    std::unique_lock<std::mutex> Lock(FPostMutex);
    Serve(Lock);
    ++Served;
  }
  return Served;
}

void TSyncChannel::ServeUntil(const std::function<bool()>& Done) {
  for (;;) {
    std::unique_lock<std::mutex> Lock(FPostMutex);
    FPosted.wait(Lock,
                 [&] { return FPending.load(std::memory_order_relaxed) != nullptr || Done(); });
    if (FPending.load(std::memory_order_relaxed) == nullptr) return;
    Serve(Lock);
  }
}

void TSyncChannel::Notify() {
  // Taking the lock orders the caller's change of the condition before a waiter's check.
  { std::lock_guard<std::mutex> Lock(FPostMutex); }
  FPosted.notify_all();
}

bool TSyncChannel::HasPending() { return FPending.load(std::memory_order_acquire) != nullptr; }

// The handler runs unlocked: it may open a modal loop that serves again or asks HasPending.
void TSyncChannel::Serve(std::unique_lock<std::mutex>& Lock) {
  const TDelivery Delivery = *FPending.load(std::memory_order_relaxed);
  FPending.store(nullptr, std::memory_order_relaxed);
  Lock.unlock();
  const auto MarkServed = [&] {
    {
      std::lock_guard<std::mutex> Counting(FServeMutex);
      FServedCount.fetch_add(1, std::memory_order_release);
    }
    FServed.notify_one();
  };
  try {
    FHandler.HandleDelivery(Delivery.Msg, Delivery.Text, Delivery.Param);
  } catch (...) {
    // The sender must not stay blocked because the handler failed.
    MarkServed();
    throw;
  }
  MarkServed();
}
