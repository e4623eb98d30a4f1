#include "BenchHarness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <thread>

#include "LoadGen.h"
#include "LogCheck.h"
#include "Options.h"
#include "ProcessStats.h"

namespace {

constexpr auto PollInterval = std::chrono::milliseconds(20);
// After the sender is done, a run ends once nothing more arrived for this long.
constexpr double QuietSeconds = 0.5;
// A collector may work off its backlog this long after the last send.
constexpr double CatchUpSeconds = 10;
// A paced run whose sender reached less than this share of the asked rate measured the
// sender, not the collector.
constexpr double SenderShortfall = 0.9;
constexpr double SearchStartRate = 2000;
constexpr double SearchMaxRate = 4096000;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint64_t FileSize(const std::string& Path) {
  struct stat Info;
  return ::stat(Path.c_str(), &Info) == 0 ? static_cast<uint64_t>(Info.st_size) : 0;
}

double CpuSeconds(const TCollector& C) {
  double Sum = 0;
  for (const pid_t Pid : C.Pids) Sum += ProcessCpuSeconds(Pid);
  return Sum;
}

std::vector<TThreadStats> Threads(const TCollector& C) {
  std::vector<TThreadStats> All;
  for (const pid_t Pid : C.Pids) {
    const std::vector<TThreadStats> Some = ThreadStats(Pid);
    All.insert(All.end(), Some.begin(), Some.end());
  }
  return All;
}

uint32_t NextRunId() {
  // Distinct across the runs of one benchmark session, so stray lines show up.
  static uint32_t Id = static_cast<uint32_t>(getpid()) * 1000u;
  return ++Id;
}

struct TRunResult {
  double Asked = 0;  // rate; 0 for full speed
  TLoadResult Load;
  TLogCheck Check;
  long long Dropped = -1;   // on the collector's socket during the run; -1: not known
  long long PeakQueue = 0;  // the most bytes its socket's queue held, sampled every poll
  double Seconds = 0;       // from the first send to the last datagram handled
  double Cpu = 0;

  uint64_t Lost() const { return Load.Sent - std::min(Load.Sent, Check.Logged); }
  double KeptPercent() const {
    return Load.Sent ? 100.0 * static_cast<double>(Check.Logged) / static_cast<double>(Load.Sent)
                     : 0;
  }
  double HandledRate() const {
    return Seconds > 0 ? static_cast<double>(Check.Logged) / Seconds : 0;
  }
  double CpuPer100k() const {
    return Check.Logged ? Cpu * 100000.0 / static_cast<double>(Check.Logged) : 0;
  }
  bool SenderLimited() const { return Asked > 0 && Load.Rate() < SenderShortfall * Asked; }
  // A CPU figure is the collector's only when it kept everything at the rate asked.
  bool Counts() const { return Lost() == 0 && !SenderLimited(); }
};

std::string RateText(double Rate) {
  if (Rate <= 0) return "full speed";
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.0f/s", Rate);
  return Text;
}

void PrintRun(const char* Label, const TRunResult& R) {
  std::printf("  %-8s asked %-10s sent %7llu at %8.0f/s  logged %7llu  lost %7llu (%6.2f%%)", Label,
              RateText(R.Asked).c_str(), static_cast<unsigned long long>(R.Load.Sent),
              R.Load.Rate(), static_cast<unsigned long long>(R.Check.Logged),
              static_cast<unsigned long long>(R.Lost()), 100.0 - R.KeptPercent());
  if (R.Dropped >= 0) std::printf("  dropped on the socket %lld", R.Dropped);
  std::printf("  queue peak %lld KB", R.PeakQueue / 1024);
  std::printf("  %.2f s  %.0f handled/s  CPU %.2f s (%.3f s/100k)", R.Seconds, R.HandledRate(),
              R.Cpu, R.CpuPer100k());
  if (R.SenderLimited()) std::printf("  [sender could not keep the rate]");
  std::printf("\n");
  std::fflush(stdout);
}

// Threads, when given, receives the collector's threads as they are at the end of the run.
// Throws when the run failed (see RunBench).
TRunResult RunOnce(const TCollector& C, double Rate, uint64_t Count, size_t Size,
                   std::vector<TThreadStats>* ThreadsAtEnd = nullptr) {
  TRunResult R;
  R.Asked = Rate;
  TLoadPlan Plan;
  Plan.RunId = NextRunId();
  Plan.Port = C.Port;
  Plan.Rate = Rate;
  Plan.Count = Count;
  Plan.Size = Size;
  Plan.Seconds = Rate > 0 ? static_cast<double>(Count) / Rate * 1.5 + 5 : 60;
  // The file may hold earlier runs: this one's lines begin at its end.
  const uint64_t Offset = FileSize(C.File);
  const uint64_t LineBytes = Size + C.LineEnd;
  const auto Lines = [&] {
    const uint64_t Now = FileSize(C.File);
    return Now > Offset ? (Now - Offset) / LineBytes : 0;
  };

  const long long Drops0 = SocketDrops(C.Port);
  const double Cpu0 = CpuSeconds(C);
  const double T0 = Now();
  std::atomic<bool> Done{false};
  std::exception_ptr Failure;
  std::thread Sender([&] {
    try {
      R.Load = SendLoad(Plan);
    } catch (...) {
      Failure = std::current_exception();
    }
    Done.store(true, std::memory_order_release);
  });

  uint64_t Seen = 0;
  double LastChange = T0;
  double DoneAt = 0;
  const double Deadline = T0 + Plan.Seconds + CatchUpSeconds;
  double Cpu1 = 0;
  try {
    for (;;) {
      std::this_thread::sleep_for(PollInterval);
      const double T = Now();
      const uint64_t Handled = Lines();
      R.PeakQueue = std::max(R.PeakQueue, SocketQueueBytes(C.Port));
      if (Handled != Seen) {
        Seen = Handled;
        LastChange = T;
      }
      if (Done.load(std::memory_order_acquire)) {
        if (DoneAt == 0) DoneAt = T;
        if (Handled >= R.Load.Sent) break;
        if (T - std::max(LastChange, DoneAt) > QuietSeconds) break;
      }
      if (T > Deadline) break;
    }
    Cpu1 = CpuSeconds(C);
    if (ThreadsAtEnd != nullptr) *ThreadsAtEnd = Threads(C);
  } catch (...) {
    Failure = std::current_exception();
  }
  Sender.join();
  if (Failure) std::rethrow_exception(Failure);
  R.Seconds = LastChange - T0;
  R.Cpu = Cpu1 - Cpu0;
  const long long Drops1 = SocketDrops(C.Port);
  if (Drops0 >= 0 && Drops1 >= 0) R.Dropped = Drops1 - Drops0;
  R.Check = CheckLog(C.File, Offset, Plan.RunId, R.Load.Sent);
  // A collector that runs but logs nothing (its log off, the wrong file) measured nothing.
  if (R.Load.Sent > 0 && R.Check.Logged == 0) {
    PrintRun("silent", R);
    throw std::runtime_error("it logged none of the " + std::to_string(R.Load.Sent) +
                             " datagrams sent to it");
  }
  if (!R.Check.Ok()) {
    PrintRun("wrong", R);
    throw std::runtime_error("its file holds " + std::to_string(R.Check.Duplicates) +
                             " datagrams twice, " + std::to_string(R.Check.OutOfOrder) +
                             " out of order and " + std::to_string(R.Check.Foreign) +
                             " lines of no run");
  }
  return R;
}

void Result(const std::string& Name, double Value, int Decimals = 0) {
  std::printf("RESULT %s=%.*f\n", Name.c_str(), Decimals, Value);
  std::fflush(stdout);
}

void ModeBurst(const TCollector& C, const TBenchOptions& O) {
  const std::vector<uint64_t> Counts =
      O.Count ? std::vector<uint64_t>{O.Count} : std::vector<uint64_t>{10000, 100000};
  std::printf("full-speed bursts\n");
  for (const uint64_t Count : Counts) {
    const TRunResult R = RunOnce(C, 0, Count, O.Size);
    const std::string Label = std::to_string(Count / 1000) + "k";
    PrintRun(Label.c_str(), R);
    Result("burst_" + Label + "_kept_percent", R.KeptPercent(), 1);
    Result("burst_" + Label + "_lost", static_cast<double>(R.Lost()));
    if (R.Dropped >= 0) Result("burst_" + Label + "_socket_drops", static_cast<double>(R.Dropped));
    Result("burst_" + Label + "_handled_rate", R.HandledRate());
  }
}

// Doubling from a start rate until a run loses datagrams, then bisection (geometric) between
// the last clean and the first lossy rate. Returns the highest clean rate found; Capped is
// set when the sender, not the collector, set the limit.
double SearchOnce(const TCollector& C, const TBenchOptions& O, double StartRate,
                  double ProbeSeconds, int BisectSteps, bool& Capped) {
  Capped = false;
  // The rate a clean run counts for: what the sender reached when it fell short of the
  // asked rate; 0 for a run that lost datagrams.
  const auto Probe = [&](double Rate) {
    const auto Count = std::max<uint64_t>(1000, static_cast<uint64_t>(Rate * ProbeSeconds));
    const TRunResult R = RunOnce(C, Rate, Count, O.Size);
    PrintRun(R.Lost() == 0 ? "clean" : "lossy", R);
    if (R.Lost() != 0) return 0.0;
    if (!R.SenderLimited()) return Rate;
    Capped = true;
    return R.Load.Rate();
  };
  double Good = 0, Bad = 0;
  for (double Rate = StartRate;; Rate *= 2) {
    const double Clean = Probe(Rate);
    if (Clean == 0) {
      Bad = Rate;
      break;
    }
    Good = Clean;
    if (Capped || Rate * 2 > SearchMaxRate) {
      Capped = true;
      return Good;
    }
  }
  for (int I = 0; I < BisectSteps; ++I) {
    const double Mid = Good > 0 ? std::sqrt(Good * Bad) : Bad / 2;
    const double Clean = Probe(Mid);
    if (Clean > 0)
      Good = std::max(Good, Clean);
    else
      Bad = Mid;
    if (Clean > 0 && Clean < Mid) break;  // the sender's limit: no point going higher
  }
  return Good;
}

void ModeSearch(const TCollector& C, const TBenchOptions& O) {
  const int Repeats = O.Repeats ? O.Repeats : (O.Quick ? 1 : 3);
  const double ProbeSeconds = O.Seconds > 0 ? O.Seconds : (O.Quick ? 1.0 : 2.0);
  const int BisectSteps = O.Quick ? 3 : 4;
  std::printf("highest paced rate with zero loss: %d search(es), %.1f s per probe\n", Repeats,
              ProbeSeconds);
  std::vector<double> Found;
  bool AnyCapped = false;
  for (int I = 0; I < Repeats; ++I) {
    // --rate, when given, is where every search starts doubling: a rate known to be clean
    // saves the probes below it. Otherwise later searches start near the first result; the
    // bisection does not depend on it.
    const double Start = O.Rate > 0      ? O.Rate
                         : Found.empty() ? SearchStartRate
                                         : std::max(SearchStartRate / 4, std::floor(Found[0] / 4));
    bool Capped = false;
    Found.push_back(SearchOnce(C, O, Start, ProbeSeconds, BisectSteps, Capped));
    AnyCapped = AnyCapped || Capped;
    std::printf("  search %d: %.0f datagrams/s%s\n", I + 1, Found.back(),
                Capped ? " (the sender's limit)" : "");
  }
  std::sort(Found.begin(), Found.end());
  const double Median = Found[Found.size() / 2];
  std::printf("  median: %.0f datagrams/s\n", Median);
  Result("zero_loss_rate", Median);
  Result("zero_loss_capped", AnyCapped ? 1 : 0);
}

// Threads that started after the first snapshot count from zero. Returns the wake-ups of
// all threads together.
long long PrintThreadDeltas(const std::vector<TThreadStats>& Before,
                            const std::vector<TThreadStats>& After, double Per, bool Switches,
                            const char* Unit = "/s") {
  long long WakeUps = 0;
  for (const TThreadStats& A : After) {
    const auto B = std::find_if(Before.begin(), Before.end(),
                                [&](const TThreadStats& T) { return T.Tid == A.Tid; });
    const TThreadStats Zero;
    const TThreadStats& First = B == Before.end() ? Zero : *B;
    WakeUps += A.VoluntarySwitches - First.VoluntarySwitches;
    if (Switches)
      std::printf("    thread %-7d %-16s %6.2f wake-ups%s\n", A.Tid, A.Name.c_str(),
                  static_cast<double>(A.VoluntarySwitches - First.VoluntarySwitches) / Per, Unit);
    else
      std::printf("    thread %-7d %-16s %6.2f CPU s\n", A.Tid, A.Name.c_str(),
                  A.CpuSeconds - First.CpuSeconds);
  }
  return WakeUps;
}

void ModeCpu(const TCollector& C, const TBenchOptions& O) {
  const double Rate = O.Rate > 0 ? O.Rate : 5000;
  const uint64_t Count = O.Count ? O.Count : (O.Quick ? 25000 : 100000);
  std::printf("CPU at a steady %.0f datagrams/s for %llu datagrams\n", Rate,
              static_cast<unsigned long long>(Count));
  const std::vector<TThreadStats> Before = Threads(C);
  std::vector<TThreadStats> After;
  const TRunResult R = RunOnce(C, Rate, Count, O.Size, &After);
  PrintRun("steady", R);
  std::printf("  CPU by thread over the run:\n");
  PrintThreadDeltas(Before, After, R.Seconds, false);
  // What each datagram sets going: how often each thread went to sleep and was woken for it.
  std::printf("  wake-ups per datagram by thread:\n");
  const double Datagrams = static_cast<double>(std::max<uint64_t>(R.Load.Sent, 1));
  const long long WakeUps = PrintThreadDeltas(Before, After, Datagrams, true, " per datagram");
  Result("wakeups_per_datagram", static_cast<double>(WakeUps) / Datagrams, 2);
  Result("cpu_counts", R.Counts() ? 1 : 0);
  if (R.Counts()) {
    Result("cpu_per_100k", R.CpuPer100k(), 3);
    return;
  }
  const char* Why = R.Lost() ? "datagrams were lost" : "the sender could not keep the rate";
  if (R.Lost() && R.SenderLimited()) Why = "datagrams were lost, the sender fell short";
  std::printf("  no CPU figure: %s\n", Why);
}

void ModeIdle(const TCollector& C, const TBenchOptions& O) {
  const double Seconds = O.Mode == "idle" && O.Seconds > 0 ? O.Seconds : 5;
  std::printf("idle wake-ups: collector started, no traffic, %.0f s\n", Seconds);
  const std::vector<TThreadStats> Before = Threads(C);
  const double T0 = Now();
  std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
  const double Elapsed = Now() - T0;
  CpuSeconds(C);  // throws when a process has ended
  const long long Total = PrintThreadDeltas(Before, Threads(C), Elapsed, true);
  std::printf("  total: %.1f wake-ups/s (voluntary context switches of all threads)\n",
              static_cast<double>(Total) / Elapsed);
  Result("idle_wakeups_per_s", static_cast<double>(Total) / Elapsed, 1);
}

[[noreturn]] void UsageExit(const char* Usage) {
  std::fprintf(stderr, "%s%s", Usage, CommonUsage);
  std::exit(2);
}

}  // namespace

TBenchOptions ParseBenchOptions(int Argc, char** Argv, std::map<std::string, std::string> Values,
                                std::vector<std::string> Flags, const char* Usage) {
  Values.insert({{"--mode", "all"},
                 {"--count", "0"},
                 {"--rate", "0"},
                 {"--seconds", "0"},
                 {"--size", "100"},
                 {"--repeats", "0"}});
  Flags.push_back("--quick");
  if (!ReadOptions(Argc, Argv, Values, Flags)) UsageExit(Usage);
  TBenchOptions O;
  try {
    O.Mode = Values.at("--mode");
    O.Count = std::stoull(Values.at("--count"));
    O.Rate = std::stod(Values.at("--rate"));
    O.Seconds = std::stod(Values.at("--seconds"));
    O.Size = std::stoull(Values.at("--size"));
    O.Repeats = std::stoi(Values.at("--repeats"));
  } catch (const std::logic_error&) {
    UsageExit(Usage);
  }
  O.Quick = Values.count("--quick") != 0;
  O.ByName = std::move(Values);
  // Every datagram of a run has the same length only when the padding covers the header;
  // arrivals are counted by file size.
  if (O.Size < MaxHeaderSize || O.Size > 8192 || O.Rate < 0 || O.Seconds < 0 || O.Repeats < 0)
    UsageExit(Usage);
  return O;
}

int RunBench(const TCollector& C, const TBenchOptions& O) {
  std::printf("== %s: mode %s, %zu-byte datagrams%s\n", C.Name.c_str(), O.Mode.c_str(), O.Size,
              O.Quick ? ", quick" : "");
  std::fflush(stdout);
  try {
    // A comma-separated list runs several modes in this one process, in the order given.
    const std::string List = O.Mode == "all" ? "search,burst,cpu,idle" : O.Mode;
    for (size_t At = 0; At <= List.size();) {
      const size_t Comma = std::min(List.find(',', At), List.size());
      const std::string Mode = List.substr(At, Comma - At);
      At = Comma + 1;
      if (Mode == "search")
        ModeSearch(C, O);
      else if (Mode == "burst")
        ModeBurst(C, O);
      else if (Mode == "cpu")
        ModeCpu(C, O);
      else if (Mode == "idle")
        ModeIdle(C, O);
      else
        throw std::runtime_error("unknown mode " + Mode);
    }
  } catch (const std::exception& E) {
    std::fflush(stdout);
    std::fprintf(stderr, "FAILED: %s: %s\n", C.Name.c_str(), E.what());
    return 1;
  }
  return 0;
}
