// quillmere-collector-bench: the program's path without its window. The real collector
// hands each datagram through the real synchronous hand-off to a second thread, which
// appends it to the log file with the program's own code and parses it, as the window's
// thread does before it adds a row. What the window benchmark costs beyond this is the
// window's own share (the list, painting, the event loop).
#include <sys/stat.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "BenchHarness.h"
#include "LogCheck.h"
#include "LogFile.h"
#include "ProcessStats.h"
#include "SyncChannel.h"
#include "SyslogServer.h"
#include "SyslogUtils.h"

namespace {

const char* const Usage = "usage: quillmere-collector-bench [options]\n";

class TCollectorSubject final : public ISubject, private IDeliveryHandler {
 public:
  explicit TCollectorSubject(std::string Folder) : FFolder(std::move(Folder)) {}
  ~TCollectorSubject() override { Stop(); }
  TCollectorSubject(const TCollectorSubject&) = delete;
  TCollectorSubject& operator=(const TCollectorSubject&) = delete;

  std::string Name() const override { return "collector and log file, no window"; }

  uint16_t Start(uint32_t RunId, size_t DatagramSize, bool /*Idle*/) override {
    FRunId = RunId;
    FLog = FFolder + "/run-" + std::to_string(RunId) + ".log";
    FLineBytes = DatagramSize + 2;  // CR LF
    FStop = false;
    FPort = 0;
    FFailure.clear();
    FDropped = 0;
    FThread = std::thread(&TCollectorSubject::Receive, this);
    // The receiving thread owns the collector, as the window's thread does in the program.
    std::unique_lock<std::mutex> Lock(FStartMutex);
    FStarted.wait(Lock, [&] { return FPort != 0 || !FFailure.empty(); });
    if (!FFailure.empty()) {
      Lock.unlock();
      Stop();
      throw std::runtime_error(FFailure);
    }
    return FPort;
  }

  uint64_t Progress() override {
    struct stat Info;
    if (::stat(FLog.c_str(), &Info) != 0) return 0;
    return static_cast<uint64_t>(Info.st_size) / FLineBytes;
  }

  void Pump(int Ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

  TRunVerdict Finish(uint64_t Sent) override {
    Stop();
    TRunVerdict V = VerdictOf(CheckLog(FLog, 0, FRunId, Sent));
    V.Note = FFailure;
#ifdef __linux__
    V.Dropped = FDropped;
#endif
    std::remove(FLog.c_str());
    return V;
  }

  double CpuSeconds() override { return SelfCpuSeconds(); }
  bool InProcess() const override { return true; }

 private:
  void HandleDelivery(uint32_t Msg, std::string_view Text, uint32_t Param) override {
    if (Msg == WM_SYSLOG_LOST) FDropped = Param;
    if (Msg != WM_SYSLOG_MESSAGE) return;
    const std::string_view Datagram = Text.substr(0, Text.find('\0'));
    AppendLogLine(FLog, Datagram);
    const TSyslogMessage Parsed = ParseSyslogMessage(Datagram, std::time(nullptr));
    FParsedBytes += Parsed.Text.size();
  }

  void Receive() {
    try {
      TSyslogServer Server;
      Server.Port = 0;
      Server.Window = &FChannel;
      Server.Listen();
      {
        std::lock_guard<std::mutex> Lock(FStartMutex);
        FPort = Server.Socket.LocalPort();
      }
      FStarted.notify_all();
      FChannel.ServeUntil([&] { return FStop.load(); });
      // Leaving the block runs the collector's stop sequence on this thread.
    } catch (const std::exception& E) {
      std::lock_guard<std::mutex> Lock(FStartMutex);
      FFailure = E.what();
    }
    FStarted.notify_all();
  }

  void Stop() {
    if (!FThread.joinable()) return;
    FStop = true;
    FChannel.Notify();
    FThread.join();
  }

  std::string FFolder;
  std::string FLog;
  uint32_t FRunId = 0;
  uint64_t FLineBytes = 1;
  uint64_t FParsedBytes = 0;  // keeps the parse from being optimised away
  uint32_t FDropped = 0;      // the receiving thread's; read after it has ended
  TSyncChannel FChannel{*this};
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::mutex FStartMutex;
  std::condition_variable FStarted;
  uint16_t FPort = 0;
  std::string FFailure;
};

}  // namespace

int main(int Argc, char** Argv) {
  const TBenchOptions Options = ParseBenchOptions(Argc, Argv, {}, {}, Usage);
  QTemporaryDir Folder;
  if (!Folder.isValid()) return 1;
  TCollectorSubject Subject(Folder.path().toStdString());
  return RunBench(Subject, Options);
}
