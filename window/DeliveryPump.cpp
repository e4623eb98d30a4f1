#include "DeliveryPump.h"

#include <QMetaObject>
#include <chrono>

namespace {
// A busy collector's next delivery follows within microseconds; serving it at once spares
// an event-loop round trip per datagram. The slice bounds how long painting and input
// wait for their turn.
constexpr std::chrono::microseconds Linger{500};
constexpr std::chrono::milliseconds Slice{8};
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
  // delivery is still being handled; that one must not be handled twice.
  if (FServing) return;
  FServing = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } Reset{FServing};
  FChannel.ServeBurst(std::chrono::steady_clock::now() + Slice, Linger);
}
