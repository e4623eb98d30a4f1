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
  // One queued wake-up at a time is enough: Serve takes whatever is waiting. While Serve
  // runs the flag stays set, so a delivery that its slice takes costs no event as well.
  if (!FWakePosted.exchange(true)) PostServe();
}

void TDeliveryPump::PostServe() {
  QMetaObject::invokeMethod(this, &TDeliveryPump::Serve, Qt::QueuedConnection);
}

void TDeliveryPump::Serve() {
  FChannel.ServeWhileArriving(std::chrono::steady_clock::now() + Slice);
  FWakePosted = false;
  // A delivery posted after the slice's last look found the flag still set and posted no
  // event: it gets one here, so it never waits for the next delivery.
  if (FChannel.HasPending() && !FWakePosted.exchange(true)) PostServe();
}
