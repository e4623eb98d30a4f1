// The synchronous hand-off from the collector thread to the window's thread: the
// stand-in for sending window messages. The sender posts a batch of deliveries, which the
// receiving thread handles one by one, in order, and waits until it has handled all of
// them; the sender may do other waiting first. There is one sending thread, and one batch
// in flight at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string_view>

// Message numbers of the deliveries, as the Windows build names them.
// WM_SYSLOG_MESSAGE: Text is the datagram, Param the sender's IPv4 address.
// WM_SYSLOG_ERROR: Text is the error message, Param is 0.
// WM_SYSLOG_LOST: Text is empty, Param the number of datagrams the system has dropped on
// the collector's socket since it was opened; sent when that number changes.
inline constexpr uint32_t WM_USER_BASE = 0x0400;
inline constexpr uint32_t WM_SYSLOG_MESSAGE = WM_USER_BASE + 20;
inline constexpr uint32_t WM_SYSLOG_ERROR = WM_USER_BASE + 21;
inline constexpr uint32_t WM_SYSLOG_LOST = WM_USER_BASE + 22;

// One window message. Text points into the sender's memory.
struct TDelivery {
  uint32_t Msg;
  std::string_view Text;
  uint32_t Param;
};

// The receiving side's handler, run on the receiving thread once per delivery.
class IDeliveryHandler {
 public:
  virtual ~IDeliveryHandler() = default;
  virtual void HandleDelivery(uint32_t Msg, std::string_view Text, uint32_t Param) = 0;
};

class TSyncChannel final {
 public:
  // Wake is called on the sending thread each time a batch is posted; the receiving side
  // uses it to schedule ServePending on its own thread (e.g. a queued Qt call).
  explicit TSyncChannel(IDeliveryHandler& Handler, std::function<void()> Wake = {});
  TSyncChannel(const TSyncChannel&) = delete;
  TSyncChannel& operator=(const TSyncChannel&) = delete;

  // Sending thread: waits until the last batch has been handled, then posts this one and
  // returns. The deliveries and their texts must stay valid until WaitHandled has returned.
  // An empty batch is not posted.
  void Post(std::span<const TDelivery> Batch);
  // Sending thread: blocks until the last posted batch has been handled.
  void WaitHandled();
  // Sending thread: Post, then WaitHandled.
  void Send(std::span<const TDelivery> Batch);
  void Send(uint32_t Msg, std::string_view Text, uint32_t Param);

  // Receiving thread: handles the waiting batch, if there is one; true when one was. A
  // handler that throws does not stop the rest of the batch; the sender is released and
  // the first exception is thrown again afterwards.
  bool ServePending();

  // Receiving thread: handles the waiting batch, if there is one, and then each batch that
  // follows before Until, sleeping between them. Returns how many it handled.
  int ServeWhileArriving(std::chrono::steady_clock::time_point Until);

  // Receiving thread: waits until Done() holds, handling batches and nothing else
  // meanwhile. Done is re-checked after every batch and whenever Notify is called.
  void ServeUntil(const std::function<bool()>& Done);

  // Any thread: wakes a ServeUntil waiter so it re-checks its condition.
  void Notify();

  // Any thread: true when a batch is waiting to be taken.
  bool HasPending();
  // Any thread: the message number of the first delivery of the waiting batch, or 0.
  uint32_t PendingMsg();

 private:
  // Called with Lock held and a batch waiting; returns with Lock released.
  void Serve(std::unique_lock<std::mutex>& Lock);

  IDeliveryHandler& FHandler;
  std::function<void()> FWake;
  std::mutex FMutex;
  std::condition_variable FPosted;      // a batch is waiting, or Notify was called
  std::condition_variable FHandled;     // the batch in flight has been handled
  std::span<const TDelivery> FWaiting;  // posted, not yet taken by the receiver
  bool FInFlight = false;               // posted, not yet handled to its end
};
