/*
 * Builds numbered datagrams and sends them over loopback in batches, either as fast as the socket
 * takes them or on a timetable counted from the start of the run. SendLoad refills one set of
 * buffers through FormatDatagram for each batch, and ParseDatagram recovers the run id and number
 * written there. Writer and reader must agree on the " q " marker and on the blank after each
 * number.
 */
#include "LoadGen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr size_t FullSpeedBatch = 64;
// Paced sending catches up after a late wake-up in batches this small, so a delay of the
// sender does not turn into one large burst.
constexpr size_t PacedBatch = 16;
// These 30 characters, a run id of up to 10 digits, a number of up to 20 and two blanks make 62,
// which has to stay within MaxHeaderSize.
constexpr std::string_view Prefix = "<13>Dec 15 12:00:00 loadgen q ";

double Now(clockid_t Clock) {
  timespec T;
  clock_gettime(Clock, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

void SleepUntil(double Time) {
  timespec T;
  T.tv_sec = static_cast<time_t>(Time);
  T.tv_nsec = static_cast<long>((Time - static_cast<double>(T.tv_sec)) * 1e9);
  // The wake-up time is absolute, so starting again after a signal does not lengthen the sleep.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &T, nullptr) == EINTR) {
  }
}

class TSocket {
 public:
  TSocket() : FHandle(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (FHandle < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  }
  ~TSocket() { ::close(FHandle); }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int Handle() const { return FHandle; }

 private:
  int FHandle;
};

}  // namespace

size_t FormatDatagram(char* Out, uint32_t RunId, uint64_t Seq, size_t Size) {
  char* P = std::copy(Prefix.begin(), Prefix.end(), Out);
  P = std::to_chars(P, Out + MaxHeaderSize, RunId).ptr;
  *P++ = ' ';
  P = std::to_chars(P, Out + MaxHeaderSize, Seq).ptr;
  *P++ = ' ';
  const size_t Header = static_cast<size_t>(P - Out);
  // A Size below the header's length never cuts the numbers: the whole header goes out.
  if (Size <= Header) return Header;
  std::memset(P, 'x', Size - Header);
  return Size;
}

std::string MakeDatagram(uint32_t RunId, uint64_t Seq, size_t Size) {
  std::string Text(std::max(Size, MaxHeaderSize), '\0');
  Text.resize(FormatDatagram(Text.data(), RunId, Seq, Size));
  return Text;
}

bool ParseDatagram(std::string_view Line, uint32_t& RunId, uint64_t& Seq) {
  const size_t At = Line.find(" q ");
  if (At == std::string_view::npos) return false;
  const char* P = Line.data() + At + 3;
  const char* End = Line.data() + Line.size();
  auto R = std::from_chars(P, End, RunId);
  // Requiring the blank rejects a line cut off inside a number, which would otherwise read as a
  // smaller one.
  if (R.ec != std::errc() || R.ptr == End || *R.ptr != ' ') return false;
  auto S = std::from_chars(R.ptr + 1, End, Seq);
  return S.ec == std::errc() && S.ptr != End && *S.ptr == ' ';
}

TLoadResult SendLoad(const TLoadPlan& Plan, const std::atomic<bool>* Stop) {
  // Sleeps of the paced mode end on time instead of up to 50 us late.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  TSocket Socket;
  sockaddr_in To;
  std::memset(&To, 0, sizeof To);
  To.sin_family = AF_INET;
  To.sin_port = htons(Plan.Port);
  To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

  // FormatDatagram may write a full header even when Size is smaller, so a slot is never shorter
  // than that.
  const size_t Slot = std::max(Plan.Size, MaxHeaderSize);
  std::vector<char> Buffers(FullSpeedBatch * Slot);
  mmsghdr Msgs[FullSpeedBatch];
  iovec Iov[FullSpeedBatch];
  std::memset(Msgs, 0, sizeof Msgs);
  for (size_t I = 0; I < FullSpeedBatch; ++I) {
    Iov[I].iov_base = Buffers.data() + I * Slot;
    Msgs[I].msg_hdr.msg_iov = &Iov[I];
    Msgs[I].msg_hdr.msg_iovlen = 1;
    Msgs[I].msg_hdr.msg_name = &To;
    Msgs[I].msg_hdr.msg_namelen = sizeof To;
  }

  TLoadResult Result;
  const double Cpu0 = Now(CLOCK_THREAD_CPUTIME_ID);
  const double Start = Now(CLOCK_MONOTONIC);
  const double Deadline = Start + Plan.Seconds;
  double LastSend = Start;
  uint64_t Next = 0;
  while (Next < Plan.Count) {
    if (Stop != nullptr && Stop->load(std::memory_order_relaxed)) break;
    const double T = Now(CLOCK_MONOTONIC);
    if (T >= Deadline) break;
    uint64_t Want = FullSpeedBatch;
    if (Plan.Rate > 0) {
      // Datagram i is due at Start + i / Rate.
      const auto Due = static_cast<uint64_t>(std::floor((T - Start) * Plan.Rate)) + 1;
      // At 2000/s and 10.1 ms in, Due is 20 + 1 = 21, datagrams 0 to 20. With Next at 21 it sleeps
      // until 10.5 ms; with Next at 0 it sends 16 now and the other 5 on the next pass, without
      // sleeping.
      if (Due <= Next) {
        SleepUntil(std::min(Deadline, Start + static_cast<double>(Next) / Plan.Rate));
        continue;
      }
      Want = std::min<uint64_t>(Due - Next, PacedBatch);
    }
    Want = std::min(Want, Plan.Count - Next);
    for (uint64_t I = 0; I < Want; ++I)
      Iov[I].iov_len =
          FormatDatagram(static_cast<char*>(Iov[I].iov_base), Plan.RunId, Next + I, Plan.Size);
    // The kernel may take only part of a batch, so sending resumes at the first datagram not
    // taken. A refusal waits 50 us and retries the same ones, leaving no gap in the numbers.
    for (uint64_t Done = 0; Done < Want;) {
      const int N = ::sendmmsg(Socket.Handle(), Msgs + Done, static_cast<unsigned>(Want - Done), 0);
      if (N > 0) {
        Done += static_cast<uint64_t>(N);
      } else if (errno == ENOBUFS || errno == EAGAIN) {
        ++Result.SendErrors;
        SleepUntil(Now(CLOCK_MONOTONIC) + 50e-6);
      } else if (errno != EINTR) {
        throw std::runtime_error(std::string("sendmmsg: ") + std::strerror(errno));
      }
    }
    // Next moves on only after the whole batch is out, so Sent = N means that exactly the numbers
    // 0 to N - 1 were sent.
    Next += Want;
    LastSend = Now(CLOCK_MONOTONIC);
  }
  Result.Sent = Next;
  Result.Seconds = LastSend - Start;
  Result.CpuSeconds = Now(CLOCK_THREAD_CPUTIME_ID) - Cpu0;
  return Result;
}
