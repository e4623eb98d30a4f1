#include "DeliveryPump.h"

#include <QMetaObject>
#include <chrono>

namespace {
// A turn of the event loop costs more than a wake-up on the channel, much more under Wine,
// so deliveries that keep coming are served here, the window's thread sleeping between
// them, until the slice runs out. Measured from outside (paired rounds, 2 cores): under Wine
// Quillmere.exe spent 45 CPU s per 100,000 datagrams at 1,000/s with the slice and 71
// without; on Linux it took 283,000/s without loss against 271,000/s, at the same CPU. The
// slice bounds how long painting, input and timers wait for their turn: two screen
// refreshes, below what a user notices.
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
  FChannel.ServeWhileArriving(std::chrono::steady_clock::now() + Slice);
}
