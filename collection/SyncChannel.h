// The synchronous hand-off from the collector thread to the window's thread: the
// stand-in for sending a window message. One delivery is in flight at a time, and the
// sender waits until the receiving thread has handled it before it posts the next or
// lets the text it points to change; the sender may do other waiting meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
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

// The receiving side's handler, run on the receiving thread.
class IDeliveryHandler {
 public:
  virtual ~IDeliveryHandler() = default;
  virtual void HandleDelivery(uint32_t Msg, std::string_view Text, uint32_t Param) = 0;
};

class TSyncChannel final {
 public:
  // Wake is called on the sending thread each time a delivery is posted; the receiving
  // side uses it to schedule ServePending on its own thread (e.g. a queued Qt call).
  explicit TSyncChannel(IDeliveryHandler& Handler, std::function<void()> Wake = {});
  TSyncChannel(const TSyncChannel&) = delete;
  TSyncChannel& operator=(const TSyncChannel&) = delete;

  // Sending thread: posts one delivery and returns at once. Text must stay valid until
  // WaitServed has returned; a delivery still being handled is waited for first.
  void Post(uint32_t Msg, std::string_view Text, uint32_t Param);
  // Sending thread: blocks until the last posted delivery has been handled.
  void WaitServed();
  // Sending thread: posts one delivery and blocks until it has been handled.
  void Send(uint32_t Msg, std::string_view Text, uint32_t Param);

  // Receiving thread: handles the waiting delivery, if there is one; true when one was.
  bool ServePending();

  // Receiving thread: serves deliveries one after another for as long as the next one
  // arrives within Linger of the previous and Until has not passed, so a busy collector's
  // deliveries do not each cost a round trip through the receiver's event loop. Returns
  // how many were served.
  int ServeBurst(std::chrono::steady_clock::time_point Until, std::chrono::microseconds Linger);

  // Receiving thread: waits until Done() holds, handling deliveries and nothing else
  // meanwhile. Done is re-checked after every delivery and whenever Notify is called.
  void ServeUntil(const std::function<bool()>& Done);

  // Any thread: wakes a ServeUntil waiter so it re-checks its condition.
  void Notify();

  // Receiving thread: true when a delivery is waiting to be served.
  bool HasPending();
  // Receiving thread: the message number of the delivery waiting to be served, or 0.
  uint32_t PendingMsg();

 private:
  struct TDelivery {
    uint32_t Msg;
    std::string_view Text;
    uint32_t Param;
  };
  // Called with Lock (on FPostMutex) held and a delivery pending; returns with it released.
  void Serve(std::unique_lock<std::mutex>& Lock);

  IDeliveryHandler& FHandler;
  std::function<void()> FWake;
  // Each direction has its own lock, so a thread woken by the other never finds the lock
  // it needs still held by the thread that woke it. The two atomics are read without the
  // lock (a quick look before waiting, or the receiver waiting awake); they change only
  // under their own.
  std::mutex FPostMutex;
  std::condition_variable FPosted;  // a delivery is pending, or Notify was called
  std::atomic<const TDelivery*> FPending{nullptr};
  std::mutex FServeMutex;
  std::condition_variable FServed;  // a delivery has been handled
  std::atomic<uint64_t> FServedCount{0};
  // The sending thread's own: the one delivery in flight.
  TDelivery FSlot{};
  uint64_t FPostedCount = 0;
  // The receiving thread's own: whether the last delivery followed the one before at once.
  bool FBackToBack = false;
};
