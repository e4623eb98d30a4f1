#include "DeliveryPump.h"

#include <QMetaObject>
#include <chrono>

namespace {
// Each turn of the event loop costs a round of polling its sources and a wake-up through
// them, so batches that keep coming are served here, without a turn of the loop, for as
// long as the next one follows within the linger and the slice has not run out. The slice
// bounds how long painting, input and timers wait for their turn: two screen refreshes,
// still below what a user notices.
constexpr std::chrono::microseconds Linger{32000};
constexpr std::chrono::milliseconds Slice{32};
}  // namespace

TDeliveryPump::TDeliveryPump(IDeliveryHandler& Handler, QObject* Parent)
    : QObject(Parent), FChannel(Handler, [this] { Wake(); }) {}

void TDeliveryPump::Wake() {
  // One queued wake-up at a time is enough: Serve takes whatever is waiting.
  if (!FWakePosted.exchange(true))
    QMetaObject::invokeMethod(this, &TDeliveryPump::Serve, Qt::QueuedConnection);
}

void TDeliveryPump::Serve() {
  FWakePosted = false;
  // A handler may open a modal box whose event loop lands here again while the same
  // batch is still being handled; the burst must not go on from inside it.
  if (FServing) return;
  FServing = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } Reset{FServing};
  FChannel.ServeBurst(std::chrono::steady_clock::now() + Slice, Linger);
}
