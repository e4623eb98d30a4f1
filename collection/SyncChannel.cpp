#include "SyncChannel.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Under a flood the collector's next batch is already queued when it posts one, so after
// handling a batch the window's thread gets the next within a few microseconds, the time
// the collector takes to receive and post it. Sleeping and being woken for that gap costs
// more than the gap. So while batches come back to back, the receiving side waits that long
// awake; past it, and at any rate where batches do not queue, it sleeps.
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

void TSyncChannel::Post(std::span<const TDelivery> Batch) {
  WaitHandled();
  if (Batch.empty()) return;
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    FWaiting = Batch;
    FInFlight = true;
    FHasWaiting.store(true, std::memory_order_release);
  }
  FPosted.notify_one();
  if (FWake) FWake();
}

void TSyncChannel::WaitHandled() {
  std::unique_lock<std::mutex> Lock(FMutex);
  FHandled.wait(Lock, [&] { return !FInFlight; });
}

void TSyncChannel::Send(std::span<const TDelivery> Batch) {
  Post(Batch);
  WaitHandled();
}

void TSyncChannel::Send(uint32_t Msg, std::string_view Text, uint32_t Param) {
  const TDelivery One{Msg, Text, Param};
  Send(std::span<const TDelivery>(&One, 1));
}

bool TSyncChannel::ServePending() {
  std::unique_lock<std::mutex> Lock(FMutex);
  if (FWaiting.empty()) return false;
  Serve(Lock);
  return true;
}

int TSyncChannel::ServeBurst(Clock::time_point Until, std::chrono::microseconds Linger) {
  const auto Arrived = [&] { return FHasWaiting.load(std::memory_order_acquire); };
  int Served = 0;
  for (;;) {
    std::unique_lock<std::mutex> Lock(FMutex);
    if (FWaiting.empty()) {
      Lock.unlock();
      if (Served == 0) break;
      const auto Now = Clock::now();
      if (Now >= Until) break;
      const auto Deadline = std::min(Now + Linger, Until);
      const bool Awake =
          FBackToBack && WaitAwake(Arrived, std::min<Clock::duration>(AwakeLimit, Deadline - Now));
      Lock.lock();
      if (!Awake && !FPosted.wait_until(Lock, Deadline, [&] { return !FWaiting.empty(); })) {
        FBackToBack = false;
        break;
      }
      FBackToBack = Clock::now() - Now < AwakeLimit;
    }
    Serve(Lock);
    ++Served;
  }
  return Served;
}

void TSyncChannel::ServeUntil(const std::function<bool()>& Done) {
  for (;;) {
    std::unique_lock<std::mutex> Lock(FMutex);
    FPosted.wait(Lock, [&] { return !FWaiting.empty() || Done(); });
    if (FWaiting.empty()) return;
    Serve(Lock);
  }
}

void TSyncChannel::Notify() {
  // Taking the lock orders the caller's change of the condition before a waiter's check.
  { std::lock_guard<std::mutex> Lock(FMutex); }
  FPosted.notify_all();
}

bool TSyncChannel::HasPending() {
  std::lock_guard<std::mutex> Lock(FMutex);
  return !FWaiting.empty();
}

// The handlers run unlocked: one may open a modal loop that serves again (and finds
// nothing waiting, since this batch was taken) or asks HasPending.
void TSyncChannel::Serve(std::unique_lock<std::mutex>& Lock) {
  const std::span<const TDelivery> Batch = std::exchange(FWaiting, {});
  FHasWaiting.store(false, std::memory_order_relaxed);
  Lock.unlock();
  std::exception_ptr Failure;
  for (const TDelivery& Delivery : Batch) {
    try {
      FHandler.HandleDelivery(Delivery.Msg, Delivery.Text, Delivery.Param);
    } catch (...) {
      if (!Failure) Failure = std::current_exception();
    }
  }
  Lock.lock();
  FInFlight = false;
  Lock.unlock();
  FHandled.notify_one();
  if (Failure) std::rethrow_exception(Failure);
}
