// The window's side of the collector's synchronous hand-off: a delivery posted on the
// collector thread wakes the window's event loop, which hands each of its messages to the
// window's handler and so releases the waiting collector.
#pragma once

#include <QObject>
#include <atomic>

#include "SyncChannel.h"

class TDeliveryPump final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TDeliveryPump)

 public:
  TDeliveryPump(IDeliveryHandler& Handler, QObject* Parent = nullptr);

  // The "window handle" a collector sends its deliveries to.
  TSyncChannel* Channel() { return &FChannel; }

 private:
  void Wake();   // collector thread
  void Serve();  // window's thread

  TSyncChannel FChannel;
  std::atomic<bool> FWakePosted{false};
};
