// quillmere-external-bench: the same measurements against another collector that runs as
// its own process (e.g. rsyslogd with an imudp input and a file output of the raw message):
// datagrams go to its port, arrivals are read from its output file, CPU and memory from
// /proc/<pid>. The file may already hold earlier runs; each run reads only what it added.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "BenchHarness.h"

namespace {

const char* const Usage =
    "usage: quillmere-external-bench --port P --file F --pid PID [--name N] [--line-end B]"
    " [options]\n"
    "  --line-end B  bytes the collector writes after each datagram (default 1, LF)\n";

class TExternalSubject final : public ISubject {
 public:
  TExternalSubject(std::string Name, uint16_t Port, std::string File, pid_t Pid, size_t LineEnd)
      : FName(std::move(Name)), FPort(Port), FFile(std::move(File)), FPid(Pid), FLineEnd(LineEnd) {}

  std::string Name() const override { return FName; }

  uint16_t Start(uint32_t RunId, size_t DatagramSize, bool /*Idle*/) override {
    FLog = {FFile, RunId, DatagramSize + FLineEnd};
    FLog.Offset = FLog.Size();
    return FPort;
  }

  uint64_t Progress() override { return FLog.Lines(); }

  TRunVerdict Finish(uint64_t Sent) override { return FLog.Check(Sent); }

  pid_t Pid() const override { return FPid; }

 private:
  std::string FName;
  uint16_t FPort;
  std::string FFile;
  pid_t FPid;
  size_t FLineEnd;
  TRunLog FLog;
};

}  // namespace

int main(int Argc, char** Argv) {
  const TBenchOptions Options = ParseBenchOptions(Argc, Argv,
                                                  {{"--port", ""},
                                                   {"--file", ""},
                                                   {"--pid", ""},
                                                   {"--name", "external collector"},
                                                   {"--line-end", "1"}},
                                                  {}, Usage);
  const auto& X = Options.ByName;
  try {
    const auto Pid = static_cast<pid_t>(std::stol(X.at("--pid")));
    if (Pid <= 0) throw std::invalid_argument("--pid must name another process");
    TExternalSubject Subject(X.at("--name"), static_cast<uint16_t>(std::stoul(X.at("--port"))),
                             X.at("--file"), Pid, std::stoul(X.at("--line-end")));
    return RunBench(Subject, Options);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "quillmere-external-bench: %s\n", E.what());
    return 2;
  }
}
