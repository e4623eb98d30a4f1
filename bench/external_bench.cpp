// quillmere-external-bench: the same measurements against another collector that runs as
// its own process (e.g. rsyslogd with an imudp input and a file output of the raw message):
// datagrams go to its port, arrivals are read from its output file, CPU and memory from
// /proc/<pid>. The file may already hold earlier runs; each run reads only what it added.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "BenchHarness.h"
#include "LogCheck.h"
#include "ProcessStats.h"

namespace {

const char* const Usage =
    "usage: quillmere-external-bench --port P --file F --pid PID [--name N] [--line-end B]"
    " [options]\n"
    "  --line-end B  bytes the collector writes after each datagram (default 1, LF)\n";

uint64_t FileSize(const std::string& Path) {
  struct stat Info;
  return ::stat(Path.c_str(), &Info) == 0 ? static_cast<uint64_t>(Info.st_size) : 0;
}

class TExternalSubject final : public ISubject {
 public:
  TExternalSubject(std::string Name, uint16_t Port, std::string File, pid_t Pid, size_t LineEnd)
      : FName(std::move(Name)), FPort(Port), FFile(std::move(File)), FPid(Pid), FLineEnd(LineEnd) {}

  std::string Name() const override { return FName; }

  uint16_t Start(uint32_t RunId, size_t DatagramSize, bool /*Idle*/) override {
    FRunId = RunId;
    FLineBytes = DatagramSize + FLineEnd;
    FOffset = FileSize(FFile);
    return FPort;
  }

  uint64_t Progress() override {
    const uint64_t Size = FileSize(FFile);
    return Size > FOffset ? (Size - FOffset) / FLineBytes : 0;
  }

  void Pump(int Ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

  TRunVerdict Finish(uint64_t Sent) override {
    return VerdictOf(CheckLog(FFile, FOffset, FRunId, Sent));
  }

  double CpuSeconds() override { return ProcessCpuSeconds(FPid); }
  bool InProcess() const override { return false; }
  pid_t Pid() const override { return FPid; }

 private:
  std::string FName;
  uint16_t FPort;
  std::string FFile;
  pid_t FPid;
  size_t FLineEnd;
  uint32_t FRunId = 0;
  uint64_t FLineBytes = 1;
  uint64_t FOffset = 0;
};

}  // namespace

int main(int Argc, char** Argv) {
  const TBenchOptions Options = ParseBenchOptions(
      Argc, Argv, {"--port", "--file", "--pid", "--name", "--line-end"}, {}, Usage);
  const auto& X = Options.Extra;
  if (!X.count("--port") || !X.count("--file") || !X.count("--pid")) {
    std::fprintf(stderr, "%s%s", Usage, CommonUsage);
    return 2;
  }
  try {
    TExternalSubject Subject(X.count("--name") ? X.at("--name") : "external collector",
                             static_cast<uint16_t>(std::stoul(X.at("--port"))), X.at("--file"),
                             static_cast<pid_t>(std::stol(X.at("--pid"))),
                             X.count("--line-end") ? std::stoul(X.at("--line-end")) : 1);
    return RunBench(Subject, Options);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "quillmere-external-bench: %s\n", E.what());
    return 2;
  }
}
