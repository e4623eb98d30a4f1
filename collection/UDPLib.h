// One IPv4 UDP socket with exactly what the collector needs: create, bind on all
// interfaces, wait for data with a time-out, receive one datagram with its sender or every
// datagram already waiting, close.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class EUDPSocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The sender of a datagram: the IPv4 address in network byte order (first octet in the
// lowest byte, as it lies in memory) and the port in network byte order.
struct TSockAddrIn {
  uint32_t Addr = 0;
  uint16_t Port = 0;
};

// Room for the datagrams of one batch receive, allocated once: Capacity buffers of Size
// bytes, each with its received length and its sender, and the records the system's batch
// receive fills beside them.
class TDatagramBatch final {
 public:
  TDatagramBatch(size_t Capacity, int32_t Size);
  ~TDatagramBatch();
  TDatagramBatch(const TDatagramBatch&) = delete;
  TDatagramBatch& operator=(const TDatagramBatch&) = delete;

  size_t Capacity() const { return FLengths.size(); }
  // What the last receive put in slot I, for I below the count it returned: the byte count
  // (-1 for a failed receive), the bytes (empty for a failed receive) and the sender.
  int32_t Received(size_t I) const { return FLengths[I]; }
  std::string_view Text(size_t I) const;
  const TSockAddrIn& From(size_t I) const { return FFrom[I]; }

 private:
  friend class TUDPSocket;
  char* Buffer(size_t I) { return FBytes.data() + I * static_cast<size_t>(FSize); }

  int32_t FSize;
  std::vector<char> FBytes;
  std::vector<int32_t> FLengths;
  std::vector<TSockAddrIn> FFrom;
  struct TSystemRecords;  // where the system receives a batch in one call
  std::unique_ptr<TSystemRecords> FRecords;
  // The slots the last receive filled: only their records need setting up again, so a
  // quiet pass costs no more than one slot's worth.
  size_t FFilled = 0;
};

class TUDPSocket final {
 public:
  using THandle = intptr_t;
  static constexpr THandle InvalidHandle = -1;

  TUDPSocket() = default;
  ~TUDPSocket();
  TUDPSocket(const TUDPSocket&) = delete;
  TUDPSocket& operator=(const TUDPSocket&) = delete;

  // Throws EUDPSocketError("Unable to create socket").
  void CreateSocket();
  // Binds 0.0.0.0:Port. Throws EUDPSocketError("Unable to bind socket on <Port> port"),
  // also for a port outside 0..65535, which the address record cannot hold.
  void Bind(int32_t Port);
  // Closes the socket if one is open; safe to call repeatedly.
  void Close();
  // True when a datagram is waiting, false on time-out (an interrupted wait counts as one).
  // Throws EUDPSocketError("Unable to select socket"), also when no socket is open or
  // the time-out is negative.
  bool WaitForData(int32_t TimeoutMs);
  // Receives one datagram of at most Size bytes; a longer one is cut to Size bytes.
  // Returns the byte count, or -1 on error. Never throws. FromAddr is left as it was
  // when the system fills in no sender.
  int32_t ReceiveFrom(char* Buffer, int32_t Size, TSockAddrIn& FromAddr);
  // Receives the datagrams already waiting, at most the batch's capacity, and never waits
  // for more: the first as ReceiveFrom does (the wait said one is there), each further one
  // only when it is already queued (Windows leaves a queued empty datagram to the next
  // call). Each slot gets its own length, cut as ReceiveFrom cuts, and its own sender
  // (0.0.0.0 when the system fills in none). A failed receive is the batch's last slot,
  // with -1. Returns how many slots were filled: at least one, unless the capacity is 0.
  // Never throws.
  size_t ReceiveWaiting(TDatagramBatch& Batch);

  // How many datagrams the system has dropped since the socket was created because they
  // came faster than they were taken. On Linux the socket's own count; Windows counts no
  // drops per socket, so there it is the growth of the computer's count of received UDP
  // datagrams it discarded, which other programs' losses raise too. False where it cannot
  // be read (no socket, another system).
  bool ReadDropCount(uint32_t& Drops) const;
  // Whose drops ReadDropCount counts on this system: this socket's (Linux) or every
  // program's on the computer (Windows).
  enum class TDropScope { ThisSocket, WholeComputer };
  static TDropScope DropCountScope();

  THandle Handle() const { return FHandle.load(); }
  // The port the socket is bound to (useful after binding port 0), or 0.
  uint16_t LocalPort() const;

 private:
  // Written by the window's thread (Close) while the collector thread reads it.
  std::atomic<THandle> FHandle{InvalidHandle};
#ifdef _WIN32
  // The computer's discard count when the socket was created. Set before the collector
  // thread starts.
  uint32_t FDropBaseline = 0;
  bool FDropBaselineKnown = false;
#endif
};
