// A plain UDP socket on 127.0.0.1 for the tests: sends datagrams to the collector and
// reads socket facts the collector's API does not expose.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "UDPLib.h"

using Clock = std::chrono::steady_clock;

inline long long MsSince(Clock::time_point Start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start).count();
}

// An IPv4 address in network byte order as its four bytes, first octet first.
inline std::array<uint8_t, 4> AddrBytes(uint32_t Addr) {
  std::array<uint8_t, 4> Bytes;
  std::memcpy(Bytes.data(), &Addr, Bytes.size());
  return Bytes;
}

class TLoopbackSender final {
 public:
  // Sends from HostAddr (host byte order), any address of the loopback net 127/8.
  explicit TLoopbackSender(uint32_t HostAddr = 0x7F000001);
  ~TLoopbackSender();
  TLoopbackSender(const TLoopbackSender&) = delete;
  TLoopbackSender& operator=(const TLoopbackSender&) = delete;

  // Sends one datagram to 127.0.0.1:Port; true when the system took all of it.
  bool SendTo(uint16_t Port, std::string_view Bytes);
  // The sender's own port (host order), as a receiver sees it.
  uint16_t OwnPort() const;

 private:
  TUDPSocket::THandle FHandle;
};

// Whether another socket that asks for address reuse (SO_REUSEADDR) can bind Port on the
// IPv4 address Addr (host byte order).
bool BindsWithAddressReuse(uint16_t Port, uint32_t Addr);

// The receive buffer size the system reports for Handle, or -1 when it cannot be read.
int ReceiveBufferSize(TUDPSocket::THandle Handle);
// Asks for a receive buffer of Bytes for Handle (the system may round it up).
bool SetReceiveBufferSize(TUDPSocket::THandle Handle, int Bytes);
// The same for a freshly created socket left at the system's default.
int DefaultReceiveBufferSize();

#ifdef _WIN32
// The computer's count of received UDP datagrams it discarded, which every program's losses
// move; read apart from the collector's own reading.
bool ReadComputerUdpDiscards(uint32_t& Count);
#endif

// Descriptor tricks for provoking a failing wait: closes Handle behind its owner's back,
// and later makes the owner's own Close safe again (Berkeley sockets: a fresh socket under
// the same number; Windows: nothing to do, see the .cpp).
bool CloseBehindOwner(TUDPSocket::THandle Handle);
bool RefillWithFreshSocket(TUDPSocket::THandle Handle);

// Makes the next receive on Handle fail, while the datagrams already queued stay queued:
// a datagram sent from Handle to a loopback port nobody listens on comes back as a "port
// unreachable" error that the socket reports at its next receive (Linux, where a socket
// asking for IP_RECVERR gets such errors even unconnected). False where that cannot be done.
bool ProvokeReceiveError(TUDPSocket::THandle Handle);
