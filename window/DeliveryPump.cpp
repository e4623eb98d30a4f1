#include "DeliveryPump.h"

#include <QMetaObject>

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
  FChannel.ServePending();
}
