// quillmere-collector-bench: the program's path without its window. The real collector
// hands each datagram through the real synchronous hand-off to a second thread, which
// appends it to the log file with the program's own code and parses it, as the window's
// thread does before it adds a row. What the window benchmark costs beyond this is the
// window's own share (the list, painting, the event loop).
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "BenchHarness.h"
#include "LogFile.h"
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
    FLog = RunLogIn(FFolder, RunId, DatagramSize);
    FStop = false;
    FFailure.clear();
    FDropped = 0;
    // The receiving thread owns the collector, as the window's thread does in the program.
    std::promise<uint16_t> Bound;
    std::future<uint16_t> Port = Bound.get_future();
    FThread = std::thread(&TCollectorSubject::Receive, this, std::move(Bound));
    try {
      return Port.get();
    } catch (...) {
      Stop();
      throw;
    }
  }

  uint64_t Progress() override { return FLog.Lines(); }

  TRunVerdict Finish(uint64_t Sent) override {
    Stop();
    TRunVerdict V = FLog.Check(Sent);
    V.Note = FFailure;
#ifdef __linux__
    V.Dropped = FDropped;
#endif
    std::remove(FLog.Path.c_str());
    return V;
  }

 private:
  void HandleDelivery(uint32_t Msg, std::string_view Text, uint32_t Param) override {
    if (Msg == WM_SYSLOG_LOST) FDropped = Param;
    if (Msg != WM_SYSLOG_MESSAGE) return;
    const std::string_view Datagram = Text.substr(0, Text.find('\0'));
    AppendLogLine(FLog.Path, Datagram);
    const TSyslogMessage Parsed = ParseSyslogMessage(Datagram, std::time(nullptr));
    FParsedBytes += Parsed.Text.size();
  }

  void Receive(std::promise<uint16_t> Bound) {
    bool Listening = false;
    try {
      TSyslogServer Server;
      Server.Port = 0;
      Server.Window = &FChannel;
      Server.Listen();
      Bound.set_value(Server.Socket.LocalPort());
      Listening = true;
      FChannel.ServeUntil([&] { return FStop.load(); });
      // Leaving the block runs the collector's stop sequence on this thread.
    } catch (const std::exception& E) {
      if (Listening)
        FFailure = E.what();  // read after the thread has ended
      else
        Bound.set_exception(std::current_exception());
    }
  }

  void Stop() {
    if (!FThread.joinable()) return;
    FStop = true;
    FChannel.Notify();
    FThread.join();
  }

  std::string FFolder;
  TRunLog FLog;
  uint64_t FParsedBytes = 0;  // keeps the parse from being optimised away
  uint32_t FDropped = 0;      // the receiving thread's; read after it has ended
  TSyncChannel FChannel{*this};
  std::thread FThread;
  std::atomic<bool> FStop{false};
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
