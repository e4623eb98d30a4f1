// quillmere-recv-loop: the baseline. One thread in a plain blocking recvfrom loop on a
// socket made as the collector makes its own (same receive buffer request), doing nothing
// with the datagrams, or with --log writing each one plus CR LF to a file kept open, one
// write per datagram, or with --append-each appending each one through the program's own
// log file code (opened, appended and closed per datagram): the most any collector can
// reach that keeps the program's log file rule. Figures of the window benchmark are best
// read as ratios to these.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchHarness.h"
#include "LogFile.h"

namespace {

const char* const Usage =
    "usage: quillmere-recv-loop [options]\n"
    "  --log          write every datagram to a file kept open (one write each), and check\n"
    "                 the file\n"
    "  --append-each  append every datagram to a file opened and closed for each one, as\n"
    "                 the program does, and check the file\n";

constexpr int ReceiveBufferBytes = 8 * 1024 * 1024;  // what the collector asks for
constexpr size_t BufferSize = 8192;

[[noreturn]] void Fail(const char* What) {
  throw std::runtime_error(std::string(What) + ": " + std::strerror(errno));
}

class TPlainLoopSubject final : public ISubject {
 public:
  enum class TLog { None, KeptOpen, EachOpened };
  TPlainLoopSubject(std::string Folder, TLog Log)
      : FFolder(std::move(Folder)), FLogged(Log != TLog::None), FEach(Log == TLog::EachOpened) {}
  ~TPlainLoopSubject() override { Stop(); }
  TPlainLoopSubject(const TPlainLoopSubject&) = delete;
  TPlainLoopSubject& operator=(const TPlainLoopSubject&) = delete;

  std::string Name() const override {
    if (FEach) return "plain recvfrom loop, log file opened per datagram";
    return FLogged ? "plain recvfrom loop, one write per datagram" : "plain recvfrom loop";
  }

  uint16_t Start(uint32_t RunId, size_t DatagramSize, bool /*Idle*/) override {
    FLog = RunLogIn(FFolder, RunId, DatagramSize);
    FCount.store(0);
    FStop.store(false);
    FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0) Fail("socket");
    const int Wanted = ReceiveBufferBytes;
    ::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &Wanted, sizeof Wanted);
    sockaddr_in Addr;
    std::memset(&Addr, 0, sizeof Addr);
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0) Fail("bind");
    socklen_t Len = sizeof Addr;
    if (::getsockname(FSocket, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0) Fail("getsockname");
    if (FLogged) {
      FFile = ::open(FLog.Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (FFile < 0) Fail("open");
      if (FEach) {
        ::close(FFile);
        FFile = -1;
      }
    }
    FThread = std::thread(&TPlainLoopSubject::Receive, this);
    return ntohs(Addr.sin_port);
  }

  uint64_t Progress() override { return FCount.load(std::memory_order_relaxed); }

  TRunVerdict Finish(uint64_t Sent) override {
    Stop();
    TRunVerdict V;
    if (FLogged) {
      V = FLog.Check(Sent);
      std::remove(FLog.Path.c_str());
    } else {
      V.Logged = FCount.load();
      V.OrderChecked = false;
    }
    return V;
  }

 private:
  void Receive() {
    std::vector<char> Buffer(BufferSize + 2);
    for (;;) {
      sockaddr_in From;
      socklen_t FromLen = sizeof From;
      const ssize_t N = ::recvfrom(FSocket, Buffer.data(), BufferSize, 0,
                                   reinterpret_cast<sockaddr*>(&From), &FromLen);
      if (N < 0 && errno == EINTR) continue;
      if (N < 0 || FStop.load(std::memory_order_relaxed)) break;
      if (FEach) {
        try {
          AppendLogLine(FLog.Path, std::string_view(Buffer.data(), static_cast<size_t>(N)));
        } catch (const EInOutError&) {
          break;
        }
      } else if (FFile >= 0) {
        Buffer[static_cast<size_t>(N)] = '\r';
        Buffer[static_cast<size_t>(N) + 1] = '\n';
        if (::write(FFile, Buffer.data(), static_cast<size_t>(N) + 2) < 0) break;
      }
      FCount.store(FCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
  }

  void Stop() {
    if (FSocket < 0) return;
    FStop.store(true);
    // Wakes the blocked recvfrom, which then returns 0.
    ::shutdown(FSocket, SHUT_RDWR);
    if (FThread.joinable()) FThread.join();
    ::close(FSocket);
    FSocket = -1;
    if (FFile >= 0) ::close(FFile);
    FFile = -1;
  }

  std::string FFolder;
  bool FLogged;
  bool FEach;
  TRunLog FLog;
  int FSocket = -1;
  int FFile = -1;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<uint64_t> FCount{0};
};

}  // namespace

int main(int Argc, char** Argv) {
  const TBenchOptions Options =
      ParseBenchOptions(Argc, Argv, {}, {"--log", "--append-each"}, Usage);
  QTemporaryDir Folder;
  if (!Folder.isValid()) return 1;
  using TLog = TPlainLoopSubject::TLog;
  const TLog Log = Options.ByName.count("--append-each") ? TLog::EachOpened
                   : Options.ByName.count("--log")       ? TLog::KeptOpen
                                                         : TLog::None;
  TPlainLoopSubject Subject(Folder.path().toStdString(), Log);
  return RunBench(Subject, Options);
}
