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
#include <sys/socket.h>
#include <unistd.h>
using TNative = int;
using TLen = socklen_t;
static void CloseNative(TNative S) { ::close(S); }
#endif

static TNative Native(TUDPSocket::THandle H) { return static_cast<TNative>(H); }

TLoopbackSender::TLoopbackSender()
    : FHandle(static_cast<TUDPSocket::THandle>(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP))) {
  // Large datagrams need more than some systems' default send buffer.
  const int Size = 256 * 1024;
  ::setsockopt(Native(FHandle), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&Size),
               sizeof Size);
  sockaddr_in Local;
  std::memset(&Local, 0, sizeof Local);
  Local.sin_family = AF_INET;
  Local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
  return Sent >= 0 && static_cast<size_t>(Sent) == Bytes.size();
}

uint16_t TLoopbackSender::OwnPort() const {
  sockaddr_in Local;
  std::memset(&Local, 0, sizeof Local);
  TLen Len = sizeof Local;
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
  if (Fresh == Native(Handle)) return true;  // the lowest free number was that one
  const bool Ok = ::dup2(Fresh, Native(Handle)) == Native(Handle);
  ::close(Fresh);
  return Ok;
#endif
}
