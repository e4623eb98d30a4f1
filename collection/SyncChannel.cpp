/*
 * Passes batches between two threads under one mutex. Post publishes a span and wakes the
 * receiver; Serve takes it, runs the handler unlocked, then releases the sender. FWaiting empties
 * when a batch is taken, but FInFlight stays set until its last handler returns, so WaitHandled
 * also covers a batch still being handled.
 */
#include "SyncChannel.h"

#include <exception>
#include <utility>

TSyncChannel::TSyncChannel(IDeliveryHandler& Handler, std::function<void()> Wake)
    : FHandler(Handler), FWake(std::move(Wake)) {}

void TSyncChannel::Post(std::span<const TDelivery> Batch) {
  // Comes before the empty check, so even an empty Post returns only once the previous batch's
  // memory is free for reuse.
  WaitHandled();
  if (Batch.empty()) return;
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    FWaiting = Batch;
    FInFlight = true;
  }
  FPosted.notify_one();
  // Called with FMutex released, so a Wake that enters the channel, say through HasPending, does
  // not deadlock.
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
  // Lives on this stack frame; the span to it stays valid because Send returns only after the
  // handling.
  const TDelivery One{Msg, Text, Param};
  Send(std::span<const TDelivery>(&One, 1));
}

bool TSyncChannel::ServePending() {
  std::unique_lock<std::mutex> Lock(FMutex);
  if (FWaiting.empty()) return false;
  Serve(Lock);
  return true;
}

int TSyncChannel::ServeWhileArriving(std::chrono::steady_clock::time_point Until) {
  int Served = 0;
  std::unique_lock<std::mutex> Lock(FMutex);
  if (FWaiting.empty()) return 0;  // a wake-up whose batch was served already
  do {
    Serve(Lock);
    ++Served;
    // Serve returns unlocked, and wait_until needs the lock held. It tests for a batch before the
    // clock, so one already waiting is served even past Until.
    Lock.lock();
  } while (FPosted.wait_until(Lock, Until, [&] { return !FWaiting.empty(); }));
  return Served;
}

void TSyncChannel::ServeUntil(const std::function<bool()>& Done) {
  for (;;) {
    std::unique_lock<std::mutex> Lock(FMutex);
    // Done runs under FMutex and so must not call the channel. A waiting batch is served first
    // even when Done already holds.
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

uint32_t TSyncChannel::PendingMsg() {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FWaiting.empty() ? 0 : FWaiting.front().Msg;
}

// The handlers run unlocked: one may open a modal loop that serves again (and finds
// nothing waiting, since this batch was taken) or asks HasPending.
void TSyncChannel::Serve(std::unique_lock<std::mutex>& Lock) {
  const std::span<const TDelivery> Batch = std::exchange(FWaiting, {});
  Lock.unlock();
  std::exception_ptr Failure;
  for (const TDelivery& Delivery : Batch) {
    try {
      FHandler.HandleDelivery(Delivery.Msg, Delivery.Text, Delivery.Param);
    } catch (...) {
      if (!Failure) Failure = std::current_exception();
    }
  }
  // Clearing the flag under the lock keeps a sender between its check and its sleep from missing
  // the notify.
  Lock.lock();
  FInFlight = false;
  Lock.unlock();
  FHandled.notify_one();
  if (Failure) std::rethrow_exception(Failure);
}
