// One IPv4 UDP socket with exactly what the collector needs: create, bind on all
// interfaces, wait for data with a time-out, receive one datagram with its sender, close.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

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
