#include "UDPLib.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
// After winsock2.h, which it needs.
#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#endif
#ifdef __linux__
#include <linux/sock_diag.h>
#endif

namespace {

// Asked for right after creation: bursts from many devices arrive while the window's
// thread handles one row, and the system's default queue overflows within milliseconds.
// A system that grants less is fine; we go on with what it gives.
constexpr int ReceiveBufferBytes = 8 * 1024 * 1024;

constexpr int32_t HighestPort = 65535;

#ifdef _WIN32
using TNativeSocket = SOCKET;
using TAddrLen = int;

// The socket library is started once per process, before any window exists, and shut
// down at exit.
struct TSocketLibrary {
  TSocketLibrary() {
    WSADATA Data;
    WSAStartup(MAKEWORD(1, 0), &Data);
  }
  ~TSocketLibrary() { WSACleanup(); }
  TSocketLibrary(const TSocketLibrary&) = delete;
  TSocketLibrary& operator=(const TSocketLibrary&) = delete;
};
const TSocketLibrary SocketLibrary;

void CloseNative(TNativeSocket S) { closesocket(S); }

// Windows counts received UDP datagrams it discarded (a full socket queue is the common
// cause) for the whole computer only: "Receive Errors" in `netstat -s -p udp`.
bool ReadComputerUdpDiscards(uint32_t& Count) {
  MIB_UDPSTATS Stats{};
  if (::GetUdpStatisticsEx(&Stats, AF_INET) != NO_ERROR) return false;
  Count = static_cast<uint32_t>(Stats.dwInErrors);
  return true;
}
#else
using TNativeSocket = int;
using TAddrLen = socklen_t;

void CloseNative(TNativeSocket S) { ::close(S); }
#endif

TNativeSocket Native(TUDPSocket::THandle H) { return static_cast<TNativeSocket>(H); }

#ifndef __linux__
// Whether a datagram is already waiting, without waiting; false also when the system cannot
// tell, which ends a batch (the next wait reports that error).
bool AlreadyWaiting(TNativeSocket S) {
#ifdef _WIN32
  // The bytes waiting, asked without a wait: Wine answers it from the socket's own
  // descriptor, where a select, even a zero-time one, is a request to the Wine server. A
  // waiting datagram of no bytes reads as none; the next pass takes it.
  u_long Bytes = 0;
  return ::ioctlsocket(S, FIONREAD, &Bytes) == 0 && Bytes > 0;
#else
  pollfd Entry{S, POLLIN, 0};
  return ::poll(&Entry, 1, 0) > 0 && (Entry.revents & POLLNVAL) == 0;
#endif
}
#endif

}  // namespace

#ifdef __linux__
// recvmmsg's records: a header, a buffer vector and an address for each slot.
struct TDatagramBatch::TSystemRecords {
  std::vector<mmsghdr> Headers;
  std::vector<iovec> Vectors;
  std::vector<sockaddr_in> Senders;
};
#else
struct TDatagramBatch::TSystemRecords {};
#endif

TDatagramBatch::TDatagramBatch(size_t Capacity, int32_t Size)
    : FSize(Size < 0 ? 0 : Size),
      FBytes(Capacity * static_cast<size_t>(FSize)),
      FLengths(Capacity, -1),
      FFrom(Capacity),
      FRecords(std::make_unique<TSystemRecords>()) {
#ifdef __linux__
  TSystemRecords& Records = *FRecords;
  Records.Headers.resize(Capacity);
  Records.Vectors.resize(Capacity);
  Records.Senders.resize(Capacity);
  for (size_t I = 0; I < Capacity; ++I) {
    Records.Vectors[I] = {Buffer(I), static_cast<size_t>(FSize)};
    msghdr& Header = Records.Headers[I].msg_hdr;
    std::memset(&Header, 0, sizeof Header);
    std::memset(&Records.Senders[I], 0, sizeof Records.Senders[I]);
    Records.Senders[I].sin_family = AF_INET;
    Header.msg_name = &Records.Senders[I];
    Header.msg_namelen = sizeof Records.Senders[I];
    Header.msg_iov = &Records.Vectors[I];
    Header.msg_iovlen = 1;
  }
#endif
}

TDatagramBatch::~TDatagramBatch() = default;

std::string_view TDatagramBatch::Text(size_t I) const {
  const int32_t Length = FLengths[I];
  if (Length <= 0) return {};
  return {FBytes.data() + I * static_cast<size_t>(FSize), static_cast<size_t>(Length)};
}

TUDPSocket::~TUDPSocket() { Close(); }

void TUDPSocket::CreateSocket() {
#if defined(SOCK_CLOEXEC)
  // Not inherited by programs we start (the browser for the web address), which would
  // otherwise keep the port bound after we close it.
  const TNativeSocket S = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
#else
  const TNativeSocket S = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
#endif
#ifdef _WIN32
  const bool Failed = S == INVALID_SOCKET;
#else
  const bool Failed = S < 0;
#endif
  if (Failed) {
    FHandle.store(InvalidHandle);
    throw EUDPSocketError("Unable to create socket");
  }
#ifdef _WIN32
  // Winsock makes sockets inheritable; the same reason as SOCK_CLOEXEC above.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(S), HANDLE_FLAG_INHERIT, 0);
  // The port is ours alone: otherwise Windows lets another program's socket that asks for
  // SO_REUSEADDR bind it too and take datagrams meant for us. (Elsewhere a port is shared
  // only when every socket on it asks for that, and ours never does.)
  const BOOL Exclusive = TRUE;
  ::setsockopt(S, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&Exclusive),
               sizeof Exclusive);
#endif
#ifdef _WIN32
  FDropBaselineKnown = ReadComputerUdpDiscards(FDropBaseline);
#endif
  const int Wanted = ReceiveBufferBytes;
  ::setsockopt(S, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&Wanted), sizeof Wanted);
  FHandle.store(static_cast<THandle>(S));
}

void TUDPSocket::Bind(int32_t Port) {
  const std::string Message = "Unable to bind socket on " + std::to_string(Port) + " port";
  // The record's port field has 16 bits; a wider value would bind some other port.
  if (Port < 0 || Port > HighestPort) throw EUDPSocketError(Message);

  sockaddr_in Addr;
  std::memset(&Addr, 0, sizeof Addr);
  Addr.sin_family = AF_INET;
  Addr.sin_port = htons(static_cast<uint16_t>(Port));
  Addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(Native(FHandle.load()), reinterpret_cast<const sockaddr*>(&Addr), sizeof Addr) != 0)
    throw EUDPSocketError(Message);
}

void TUDPSocket::Close() {
  // Exchange, so a second Close (or one racing it) never closes the handle twice.
  const THandle H = FHandle.exchange(InvalidHandle);
  if (H != InvalidHandle) CloseNative(Native(H));
}

bool TUDPSocket::WaitForData(int32_t TimeoutMs) {
  const THandle H = FHandle.load();
  // A missing socket or a negative time-out is the select error of the original wait;
  // poll would instead ignore the socket or wait for ever.
  if (H == InvalidHandle || TimeoutMs < 0) throw EUDPSocketError("Unable to select socket");
#ifdef _WIN32
  fd_set ReadSet;
  FD_ZERO(&ReadSet);
  FD_SET(Native(H), &ReadSet);
  timeval Timeout;
  Timeout.tv_sec = TimeoutMs / 1000;
  Timeout.tv_usec = (TimeoutMs % 1000) * 1000;
  const int Ready = ::select(0, &ReadSet, nullptr, nullptr, &Timeout);
  if (Ready == SOCKET_ERROR) throw EUDPSocketError("Unable to select socket");
  return Ready > 0;
#else
  // poll, not select: select's fixed set breaks for descriptors past 1024.
  pollfd Entry;
  Entry.fd = Native(H);
  Entry.events = POLLIN;
  Entry.revents = 0;
  const int Ready = ::poll(&Entry, 1, TimeoutMs);
  if (Ready < 0) {
    if (errno == EINTR) return false;
    throw EUDPSocketError("Unable to select socket");
  }
  // A closed descriptor is select's EBADF.
  if (Ready > 0 && (Entry.revents & POLLNVAL) != 0)
    throw EUDPSocketError("Unable to select socket");
  return Ready > 0;
#endif
}

int32_t TUDPSocket::ReceiveFrom(char* Buffer, int32_t Size, TSockAddrIn& FromAddr) {
  if (Buffer == nullptr || Size < 0) return -1;
  // Start from the caller's record, so a receive that fills nothing leaves it as it was.
  sockaddr_in From;
  std::memset(&From, 0, sizeof From);
  From.sin_family = AF_INET;
  From.sin_addr.s_addr = FromAddr.Addr;
  From.sin_port = FromAddr.Port;
  TAddrLen FromLen = sizeof From;
  const THandle H = FHandle.load();
  if (H == InvalidHandle) return -1;
#ifdef _WIN32
  int32_t Received =
      ::recvfrom(Native(H), Buffer, Size, 0, reinterpret_cast<sockaddr*>(&From), &FromLen);
  // A datagram longer than the buffer fills it and is cut; deliver what fits, as the
  // Berkeley sockets do, instead of an error that would become an empty message.
  if (Received == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE) Received = Size;
#else
  const ssize_t Got = ::recvfrom(Native(H), Buffer, static_cast<size_t>(Size), 0,
                                 reinterpret_cast<sockaddr*>(&From), &FromLen);
  const int32_t Received = Got < 0 ? -1 : static_cast<int32_t>(Got);
#endif
  FromAddr.Addr = From.sin_addr.s_addr;
  FromAddr.Port = From.sin_port;
  return Received;
}

size_t TUDPSocket::ReceiveWaiting(TDatagramBatch& Batch) {
  const size_t Capacity = Batch.Capacity();
  if (Capacity == 0) return 0;
  Batch.FLengths[0] = -1;
  Batch.FFrom[0] = TSockAddrIn{};
#ifdef __linux__
  // One call for the whole batch: it blocks for the first datagram only, as ReceiveFrom
  // would, then takes what is queued. An error after the first is kept by the system for
  // the next call, so here only the first can fail.
  TDatagramBatch::TSystemRecords& Records = *Batch.FRecords;
  for (size_t I = 0; I < std::max<size_t>(Batch.FFilled, 1); ++I) {
    sockaddr_in& Sender = Records.Senders[I];
    std::memset(&Sender, 0, sizeof Sender);
    Sender.sin_family = AF_INET;
    Records.Headers[I].msg_hdr.msg_namelen = sizeof Sender;
  }
  Batch.FFilled = 1;  // slot 0, with -1, unless more came
  const THandle H = FHandle.load();
  if (H == InvalidHandle) return 1;
  const int Got = ::recvmmsg(Native(H), Records.Headers.data(), static_cast<unsigned>(Capacity),
                             MSG_WAITFORONE, nullptr);
  if (Got <= 0) return 1;  // the first receive failed: slot 0 holds -1 and 0.0.0.0
  const auto Count = static_cast<size_t>(Got);
  Batch.FFilled = Count;
  for (size_t I = 0; I < Count; ++I) {
    // The bytes copied, never more than the buffer (a longer datagram is cut).
    Batch.FLengths[I] = static_cast<int32_t>(
        std::min<unsigned>(Records.Headers[I].msg_len, static_cast<unsigned>(Batch.FSize)));
    Batch.FFrom[I] = {Records.Senders[I].sin_addr.s_addr, Records.Senders[I].sin_port};
  }
  return Count;
#else
  size_t Count = 0;
  while (Count < Capacity) {
    if (Count > 0 && !AlreadyWaiting(Native(FHandle.load()))) break;
    Batch.FFrom[Count] = TSockAddrIn{};
    const int32_t Got = ReceiveFrom(Batch.Buffer(Count), Batch.FSize, Batch.FFrom[Count]);
    Batch.FLengths[Count++] = Got;
    if (Got < 0) break;
  }
  return Count;
#endif
}

uint16_t TUDPSocket::LocalPort() const {
  const THandle H = FHandle.load();
  if (H == InvalidHandle) return 0;
  sockaddr_in Local;
  std::memset(&Local, 0, sizeof Local);
  TAddrLen Len = sizeof Local;
  if (::getsockname(Native(H), reinterpret_cast<sockaddr*>(&Local), &Len) != 0) return 0;
  return ntohs(Local.sin_port);
}

bool TUDPSocket::ReadDropCount(uint32_t& Drops) const {
  const THandle H = FHandle.load();
  if (H == InvalidHandle) return false;
#if defined(__linux__) && defined(SO_MEMINFO)
  // The current count, not the one SO_RXQ_OVFL attaches to each queued datagram: that
  // one misses whatever is dropped after the last datagram that got in.
  uint32_t Info[SK_MEMINFO_VARS] = {};
  socklen_t Len = sizeof Info;
  if (::getsockopt(Native(H), SOL_SOCKET, SO_MEMINFO, Info, &Len) != 0) return false;
  if (Len <= SK_MEMINFO_DROPS * sizeof(uint32_t)) return false;
  Drops = Info[SK_MEMINFO_DROPS];
  return true;
#elif defined(_WIN32)
  uint32_t Now = 0;
  if (!FDropBaselineKnown || !ReadComputerUdpDiscards(Now)) return false;
  Drops = Now - FDropBaseline;  // a counter that wrapped still gives the growth
  return true;
#else
  (void)Drops;
  return false;
#endif
}

TUDPSocket::TDropScope TUDPSocket::DropCountScope() {
#ifdef _WIN32
  return TDropScope::WholeComputer;
#else
  return TDropScope::ThisSocket;
#endif
}
