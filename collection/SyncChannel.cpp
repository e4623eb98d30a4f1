#include "SyncChannel.h"

#include <algorithm>
#include <utility>

TSyncChannel::TSyncChannel(IDeliveryHandler& Handler, std::function<void()> Wake)
    : FHandler(Handler), FWake(std::move(Wake)) {}

void TSyncChannel::Send(uint32_t Msg, std::string_view Text, uint32_t Param) {
  std::lock_guard<std::mutex> OneSender(FSendMutex);
  const TDelivery Delivery{Msg, Text, Param};
  std::unique_lock<std::mutex> Lock(FMutex);
  FPending = &Delivery;
  const uint64_t ServedBefore = FServedCount;
  Lock.unlock();
  FChanged.notify_all();
  if (FWake) FWake();
  Lock.lock();
  // Delivery (and the text it points to) lives on this stack until it has been handled.
  FChanged.wait(Lock, [&] { return FServedCount != ServedBefore; });
}

bool TSyncChannel::ServePending() {
  std::unique_lock<std::mutex> Lock(FMutex);
  if (FPending == nullptr) return false;
  Serve(Lock);
  return true;
}

int TSyncChannel::ServeBurst(std::chrono::steady_clock::time_point Until,
                             std::chrono::microseconds Linger) {
  std::unique_lock<std::mutex> Lock(FMutex);
  int Served = 0;
  for (;;) {
    if (FPending == nullptr) {
      const auto Now = std::chrono::steady_clock::now();
      if (Served == 0 || Now >= Until) break;
      FChanged.wait_until(Lock, std::min(Now + Linger, Until), [&] { return FPending != nullptr; });
      if (FPending == nullptr) break;
    }
    Serve(Lock);
    ++Served;
  }
  return Served;
}

void TSyncChannel::ServeUntil(const std::function<bool()>& Done) {
  std::unique_lock<std::mutex> Lock(FMutex);
  for (;;) {
    FChanged.wait(Lock, [&] { return FPending != nullptr || Done(); });
    if (FPending == nullptr) return;
    Serve(Lock);
  }
}

void TSyncChannel::Notify() {
  // Taking the lock orders the caller's change of the condition before a waiter's check.
  { std::lock_guard<std::mutex> Lock(FMutex); }
  FChanged.notify_all();
}

bool TSyncChannel::HasPending() {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FPending != nullptr;
}

// Called with Lock held and a delivery pending; returns with Lock held again. The handler
// runs unlocked: it may open a modal loop that serves again or asks HasPending.
void TSyncChannel::Serve(std::unique_lock<std::mutex>& Lock) {
  const TDelivery Delivery = *FPending;
  FPending = nullptr;
  Lock.unlock();
  const auto MarkServed = [&] {
    Lock.lock();
    ++FServedCount;
    FChanged.notify_all();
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
