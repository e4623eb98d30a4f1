#include "LoopbackSocket.h"

#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
// After winsock2.h, which it needs.
#include <iphlpapi.h>
using TNative = SOCKET;
using TLen = int;
static void CloseNative(TNative S) { closesocket(S); }
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using TNative = int;
using TLen = socklen_t;
static void CloseNative(TNative S) { ::close(S); }
#endif

static TNative Native(TUDPSocket::THandle H) { return static_cast<TNative>(H); }

TLoopbackSender::TLoopbackSender(uint32_t HostAddr)
    : FHandle(static_cast<TUDPSocket::THandle>(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP))) {
  // Large datagrams need more than some systems' default send buffer.
  const int Size = 256 * 1024;
  ::setsockopt(Native(FHandle), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&Size),
               sizeof Size);
  sockaddr_in Local;
  std::memset(&Local, 0, sizeof Local);
  Local.sin_family = AF_INET;
  Local.sin_addr.s_addr = htonl(HostAddr);
  ::bind(Native(FHandle), reinterpret_cast<const sockaddr*>(&Local), sizeof Local);
}

TLoopbackSender::~TLoopbackSender() { CloseNative(Native(FHandle)); }

bool TLoopbackSender::SendTo(uint16_t Port, std::string_view Bytes) {
  sockaddr_in To;
  std::memset(&To, 0, sizeof To);
  To.sin_family = AF_INET;
  To.sin_port = htons(Port);
  To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto Sent = ::sendto(Native(FHandle), Bytes.data(), static_cast<int>(Bytes.size()), 0,
                             reinterpret_cast<const sockaddr*>(&To), sizeof To);
  // The sign is tested first because a failure gives -1, which would turn into a huge size_t. An
  // empty datagram returns 0 and counts as sent.
  return Sent >= 0 && static_cast<size_t>(Sent) == Bytes.size();
}

uint16_t TLoopbackSender::OwnPort() const {
  sockaddr_in Local;
  std::memset(&Local, 0, sizeof Local);
  TLen Len = sizeof Local;
  // Zero stands for failure, since no bound UDP socket has that port.
  if (::getsockname(Native(FHandle), reinterpret_cast<sockaddr*>(&Local), &Len) != 0) return 0;
  return ntohs(Local.sin_port);
}

bool BindsWithAddressReuse(uint16_t Port, uint32_t Addr) {
  const TNative S = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const int Reuse = 1;
  ::setsockopt(S, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&Reuse), sizeof Reuse);
  sockaddr_in Local;
  std::memset(&Local, 0, sizeof Local);
  Local.sin_family = AF_INET;
  Local.sin_port = htons(Port);
  Local.sin_addr.s_addr = htonl(Addr);
  const bool Bound = ::bind(S, reinterpret_cast<const sockaddr*>(&Local), sizeof Local) == 0;
  CloseNative(S);
  return Bound;
}

int ReceiveBufferSize(TUDPSocket::THandle Handle) {
  int Size = 0;
  TLen Len = sizeof Size;
  if (::getsockopt(Native(Handle), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&Size), &Len) !=
      0)
    return -1;
  return Size;
}

// Linux doubles the value it is given, so a request for 65536 reads back through ReceiveBufferSize
// as 131072.
bool SetReceiveBufferSize(TUDPSocket::THandle Handle, int Bytes) {
  return ::setsockopt(Native(Handle), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&Bytes),
                      sizeof Bytes) == 0;
}

int DefaultReceiveBufferSize() {
  const TNative S = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const int Size = ReceiveBufferSize(static_cast<TUDPSocket::THandle>(S));
  CloseNative(S);
  return Size;
}

#ifdef _WIN32
bool ReadComputerUdpDiscards(uint32_t& Count) {
  MIB_UDPSTATS Stats{};
  if (::GetUdpStatisticsEx(&Stats, AF_INET) != NO_ERROR) return false;
  Count = static_cast<uint32_t>(Stats.dwInErrors);
  return true;
}
#endif

bool CloseBehindOwner(TUDPSocket::THandle Handle) {
#ifdef _WIN32
  return ::closesocket(Native(Handle)) == 0;
#else
  return ::close(Native(Handle)) == 0;
#endif
}

bool RefillWithFreshSocket(TUDPSocket::THandle Handle) {
#ifdef _WIN32
  // Handle numbers cannot be chosen here, and there is no need: Winsock refuses to close a
  // handle that is no longer one of its sockets (WSAENOTSOCK), so the owner's Close is
  // harmless as long as no new socket took the number, and none is made before it.
  (void)Handle;
  return true;
#else
  const int Fresh = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (Fresh < 0) return false;
  // Leaving here matters: the close below would otherwise shut the very descriptor the owner is
  // about to close.
  if (Fresh == Native(Handle)) return true;  // the lowest free number was that one
  // With Handle 7 closed and 5 free, Fresh is 5; dup2 makes 7 name the same socket, which survives
  // closing 5. Anything else opened as 7 meanwhile would be closed by dup2.
  const bool Ok = ::dup2(Fresh, Native(Handle)) == Native(Handle);
  ::close(Fresh);
  return Ok;
#endif
}

bool ProvokeReceiveError(TUDPSocket::THandle Handle) {
#ifdef __linux__
  const int S = Native(Handle);
  const auto SetRecvErr = [&](int On) {
    return ::setsockopt(S, IPPROTO_IP, IP_RECVERR, &On, sizeof On) == 0;
  };
  // The error the system reports, without taking it (reading SO_ERROR would clear it).
  const auto ErrorPending = [&] {
    for (int Tick = 0; Tick < 100; ++Tick) {
      pollfd Entry{S, POLLIN, 0};
      if (::poll(&Entry, 1, 10) > 0 && (Entry.revents & POLLERR) != 0) return true;
    }
    return false;
  };
  // A port that was free a moment ago and is closed again: nobody listens there.
  sockaddr_in To;
  std::memset(&To, 0, sizeof To);
  To.sin_family = AF_INET;
  To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int Probe = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  socklen_t Len = sizeof To;
  const bool Found = ::bind(Probe, reinterpret_cast<const sockaddr*>(&To), sizeof To) == 0 &&
                     ::getsockname(Probe, reinterpret_cast<sockaddr*>(&To), &Len) == 0;
  ::close(Probe);
  if (!Found || !SetRecvErr(1)) return false;
  const bool Sent = ::sendto(S, "x", 1, 0, reinterpret_cast<const sockaddr*>(&To), sizeof To) == 1;
  const bool Came = Sent && ErrorPending();
  // Off again, which empties the socket's error queue and leaves only the pending error: a
  // queue left behind would keep the socket readable with nothing to receive.
  return SetRecvErr(0) && Came && ErrorPending();
#else
  (void)Handle;
  return false;
#endif
}
