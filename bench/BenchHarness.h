// The measuring side of the benchmark. A collector that runs as its own process (the program
// as users run it, rsyslogd, the plain receive loops) is fed numbered datagrams from a sender
// thread here and measured from outside: arrivals by the lines it adds to its output file,
// CPU and wake-ups from /proc. The modes (full-speed bursts, zero-loss search, CPU at a steady
// rate, idle wake-ups) are built from such runs and print their figures, each also as a
// "RESULT name=value" line for scripts.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TCollector {
  std::string Name;
  uint16_t Port = 0;
  std::string File;    // where it writes each datagram, on a line of its own
  size_t LineEnd = 1;  // the bytes it writes after each datagram
  // Its process first, then any that work for it (Wine's server, which does what Windows
  // does in its kernel on the program's account): CPU and wake-ups are their sum.
  std::vector<pid_t> Pids;
};

struct TBenchOptions {
  std::string Mode = "all";
  uint64_t Count = 0;  // 0: the mode's default
  double Rate = 0;
  double Seconds = 0;  // 0: the mode's default
  size_t Size = 100;
  int Repeats = 0;  // 0: the mode's default
  bool Quick = false;
  // Every option by name, as given or by default; the flags given as "1".
  std::map<std::string, std::string> ByName;
};

// Reads the options every benchmark run takes and the program's own (Values and Flags as
// ReadOptions takes them). Prints Usage and exits on an error.
TBenchOptions ParseBenchOptions(int Argc, char** Argv, std::map<std::string, std::string> Values,
                                std::vector<std::string> Flags, const char* Usage);

// Runs the chosen modes against the collector. Returns 0 when every run went through and 1
// when one failed, which it names: a process of the collector ended, it logged none of the
// datagrams sent to it, its file held a datagram twice, out of order or lines of no run, or
// the sender could not send.
int RunBench(const TCollector& Collector, const TBenchOptions& Options);

inline constexpr const char* CommonUsage =
    "  --mode all|burst|search|cpu|idle, or several joined by commas\n"
    "         (default all: search,burst,cpu,idle)\n"
    "  --count N  --rate R (datagrams/s)  --seconds S  --size B (64..8192, default 100)\n"
    "  --repeats K (zero-loss searches, median reported)  --quick\n";
