// quillmere-external-bench: measures a collector that runs as its own process (the program
// as users run it, rsyslogd with an imudp input and a file output of the raw message, the
// plain receive loops): datagrams go to its port, arrivals are read from its output file, CPU
// and wake-ups from /proc/<pid>. The file may already hold earlier runs; each run reads only
// what it added.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "BenchHarness.h"

namespace {

const char* const Usage =
    "usage: quillmere-external-bench --port P --file F --pid PID[,PID...] [--name N]"
    " [--line-end B] [options]\n"
    "  --pid PID,...  the collector's process, then any whose CPU is done on its account\n"
    "  --line-end B   bytes the collector writes after each datagram (default 1, LF)\n";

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
  TCollector Collector;
  try {
    Collector.Name = X.at("--name");
    Collector.Port = static_cast<uint16_t>(std::stoul(X.at("--port")));
    Collector.File = X.at("--file");
    Collector.LineEnd = std::stoul(X.at("--line-end"));
    const std::string& Pids = X.at("--pid");
    for (size_t At = 0; At <= Pids.size();) {
      const size_t Comma = std::min(Pids.find(',', At), Pids.size());
      const auto Pid = static_cast<pid_t>(std::stol(Pids.substr(At, Comma - At)));
      if (Pid <= 0) throw std::invalid_argument("--pid must name other processes");
      Collector.Pids.push_back(Pid);
      At = Comma + 1;
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "quillmere-external-bench: %s\n%s", E.what(), Usage);
    return 2;
  }
  return RunBench(Collector, Options);
}
