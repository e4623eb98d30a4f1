#include "SyncChannel.h"

#include <algorithm>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Under a flood the collector's next datagram is already queued when it posts one, so after
// handling a delivery the window's thread gets the next within a few microseconds, the time
// the collector takes to receive and post it. Sleeping and being woken for that gap costs
// more than the gap, and it decides how many datagrams a second are taken before the
// system's queue overflows. So while deliveries come back to back, the receiving side waits
// that long awake, without giving its CPU away (a yield hands it to whatever else runs, for
// a whole time slice); past it, and at any rate where deliveries do not queue, it sleeps.
// The collector's own wait covers the whole handling, tens of microseconds: it always sleeps.
constexpr std::chrono::microseconds AwakeLimit{10};

template <typename F>
bool WaitAwake(F&& Ready, Clock::duration Limit) {
  const auto Start = Clock::now();
  while (!Ready())
    if (Clock::now() - Start >= Limit) return false;
  return true;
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
  FPosted.notify_one();
  if (FWake) FWake();
}

void TSyncChannel::WaitServed() {
  const auto Served = [&] { return FServedCount.load(std::memory_order_acquire) == FPostedCount; };
  if (Served()) return;
  // Asleep: this wait covers the receiver's whole handling, far longer than an awake wait.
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
      if (!(FBackToBack &&
            WaitAwake(Arrived, std::min<Clock::duration>(AwakeLimit, Deadline - Now)))) {
        std::unique_lock<std::mutex> Lock(FPostMutex);
        if (!FPosted.wait_until(Lock, Deadline, Arrived)) {
          FBackToBack = false;
          break;
        }
      }
      FBackToBack = Clock::now() - Now < AwakeLimit;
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

// The slot stays as it is until this thread has served it.
uint32_t TSyncChannel::PendingMsg() {
  const TDelivery* Pending = FPending.load(std::memory_order_acquire);
  return Pending ? Pending->Msg : 0;
}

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
