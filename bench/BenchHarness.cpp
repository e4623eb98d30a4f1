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
#include <string_view>
#include <thread>

#include "LoadGen.h"
#include "ProcessStats.h"

uint64_t TRunLog::Size() const {
  struct stat Info;
  return ::stat(Path.c_str(), &Info) == 0 ? static_cast<uint64_t>(Info.st_size) : 0;
}

uint64_t TRunLog::Lines() const {
  const uint64_t Now = Size();
  return Now > Offset ? (Now - Offset) / LineBytes : 0;
}

TRunVerdict TRunLog::Check(uint64_t Sent) const {
  TRunVerdict V;
  static_cast<TLogCheck&>(V) = CheckLog(Path, Offset, RunId, Sent);
  return V;
}

TRunLog RunLogIn(const std::string& Folder, uint32_t RunId, size_t DatagramSize) {
  return {Folder + "/run-" + std::to_string(RunId) + ".log", RunId, DatagramSize + 2};
}

void ISubject::Pump(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

namespace {

constexpr int PumpMs = 20;
// After the sender is done, a run ends once nothing more arrived for this long.
constexpr double QuietSeconds = 0.5;
// A subject may work off its backlog this long after the last send.
constexpr double CatchUpSeconds = 10;
// A paced run whose sender reached less than this share of the asked rate measured the
// sender, not the subject.
constexpr double SenderShortfall = 0.9;
constexpr double SearchStartRate = 2000;
constexpr double SearchMaxRate = 4096000;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct TRunResult {
  double Asked = 0;  // rate; 0 for full speed
  TLoadResult Load;
  TRunVerdict Verdict;
  double Seconds = 0;  // from the first send to the last datagram handled
  double Cpu = 0;      // the subject's CPU seconds, sender excluded
  double CompanionCpu = 0;
  bool SenderFailed = false;

  uint64_t Lost() const { return Load.Sent - std::min(Load.Sent, Verdict.Logged); }
  double KeptPercent() const {
    return Load.Sent ? 100.0 * static_cast<double>(Verdict.Logged) / static_cast<double>(Load.Sent)
                     : 0;
  }
  double HandledRate() const {
    return Seconds > 0 ? static_cast<double>(Verdict.Logged) / Seconds : 0;
  }
  double CpuPer100k() const {
    return Verdict.Logged ? Cpu * 100000.0 / static_cast<double>(Verdict.Logged) : 0;
  }
  bool SenderLimited() const { return Asked > 0 && Load.Rate() < SenderShortfall * Asked; }
  bool ZeroLoss() const { return !SenderFailed && Lost() == 0 && Verdict.Ok(); }
};

// The subject's CPU seconds, all its threads.
double CpuSeconds(const ISubject& Subject) {
  return Subject.Pid() != 0 ? ProcessCpuSeconds(Subject.Pid()) : SelfCpuSeconds();
}

uint32_t NextRunId() {
  // Distinct across the programs of one benchmark session, so stray lines show up.
  static uint32_t Id = static_cast<uint32_t>(getpid()) * 1000u;
  return ++Id;
}

// Threads, when given, receives the subject's threads as they are at the end of the run,
// before the subject stops its collector.
TRunResult RunOnce(ISubject& Subject, double Rate, uint64_t Count, size_t Size,
                   std::vector<TThreadStats>* Threads = nullptr) {
  TRunResult R;
  R.Asked = Rate;
  TLoadPlan Plan;
  Plan.RunId = NextRunId();
  Plan.Port = Subject.Start(Plan.RunId, Size, false);
  Plan.Rate = Rate;
  Plan.Count = Count;
  Plan.Size = Size;
  Plan.Seconds = Rate > 0 ? static_cast<double>(Count) / Rate * 1.5 + 5 : 60;

  const pid_t Companion = Subject.CompanionPid();
  const double Companion0 = Companion ? ProcessCpuSeconds(Companion) : 0;
  const double Cpu0 = CpuSeconds(Subject);
  const double T0 = Now();
  std::atomic<bool> Done{false};
  std::thread Sender([&] {
    try {
      R.Load = SendLoad(Plan);
    } catch (const std::exception& E) {
      std::fprintf(stderr, "sender: %s\n", E.what());
      R.SenderFailed = true;
    }
    Done.store(true, std::memory_order_release);
  });

  uint64_t Seen = 0;
  double LastChange = T0;
  double DoneAt = 0;
  const double Deadline = T0 + Plan.Seconds + CatchUpSeconds;
  for (;;) {
    Subject.Pump(PumpMs);
    const double T = Now();
    const uint64_t Handled = Subject.Progress();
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
  const double Cpu1 = CpuSeconds(Subject);
  R.CompanionCpu = Companion ? ProcessCpuSeconds(Companion) - Companion0 : 0;
  Sender.join();
  R.Seconds = LastChange - T0;
  R.Cpu = Cpu1 - Cpu0 - (Subject.Pid() == 0 ? R.Load.CpuSeconds : 0);
  if (Threads != nullptr) *Threads = ThreadStats(Subject.Pid());
  R.Verdict = Subject.Finish(R.Load.Sent);
  return R;
}

std::string RateText(double Rate) {
  if (Rate <= 0) return "full speed";
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.0f/s", Rate);
  return Text;
}

void PrintRun(const char* Label, const TRunResult& R) {
  const TRunVerdict& V = R.Verdict;
  std::printf("  %-8s asked %-10s sent %7llu at %8.0f/s  logged %7llu  lost %7llu (%6.2f%%)", Label,
              RateText(R.Asked).c_str(), static_cast<unsigned long long>(R.Load.Sent),
              R.Load.Rate(), static_cast<unsigned long long>(V.Logged),
              static_cast<unsigned long long>(R.Lost()), 100.0 - R.KeptPercent());
  if (V.Dropped >= 0) std::printf("  program's lost count %lld", V.Dropped);
  if (V.Listed >= 0) std::printf("  listed %lld%s", V.Listed, V.ListOk ? "" : " (WRONG)");
  std::printf("  %.2f s  %.0f handled/s  CPU %.2f s (%.3f s/100k)", R.Seconds, R.HandledRate(),
              R.Cpu, R.CpuPer100k());
  if (!V.OrderChecked) std::printf("  [count only]");
  if (V.Duplicates || V.OutOfOrder || V.Foreign)
    std::printf("  ERRORS: %llu duplicates, %llu out of order, %llu foreign",
                static_cast<unsigned long long>(V.Duplicates),
                static_cast<unsigned long long>(V.OutOfOrder),
                static_cast<unsigned long long>(V.Foreign));
  if (!V.Note.empty()) std::printf("  ERROR: %s", V.Note.c_str());
  if (R.SenderLimited()) std::printf("  [sender could not keep the rate]");
  std::printf("\n");
  std::fflush(stdout);
}

void Result(const std::string& Name, double Value, int Decimals = 0) {
  std::printf("RESULT %s=%.*f\n", Name.c_str(), Decimals, Value);
  std::fflush(stdout);
}

void ModeBurst(ISubject& S, const TBenchOptions& O) {
  const std::vector<uint64_t> Counts =
      O.Count ? std::vector<uint64_t>{O.Count} : std::vector<uint64_t>{10000, 100000};
  std::printf("full-speed bursts\n");
  for (const uint64_t Count : Counts) {
    const TRunResult R = RunOnce(S, 0, Count, O.Size);
    const std::string Label = std::to_string(Count / 1000) + "k";
    PrintRun(Label.c_str(), R);
    Result("burst_" + Label + "_kept_percent", R.KeptPercent(), 1);
    Result("burst_" + Label + "_lost", static_cast<double>(R.Lost()));
    if (R.Verdict.Dropped >= 0)
      Result("burst_" + Label + "_counted_lost", static_cast<double>(R.Verdict.Dropped));
    Result("burst_" + Label + "_handled_rate", R.HandledRate());
  }
}

// Doubling from a start rate until a run loses datagrams, then bisection (geometric) between
// the last clean and the first lossy rate. Returns the highest clean rate found; Capped is
// set when the sender, not the subject, set the limit.
double SearchOnce(ISubject& S, const TBenchOptions& O, double StartRate, double ProbeSeconds,
                  int BisectSteps, bool& Capped) {
  Capped = false;
  // The rate a clean run counts for: what the sender reached when it fell short of the
  // asked rate; 0 for a run that lost datagrams.
  const auto Probe = [&](double Rate) {
    const auto Count = std::max<uint64_t>(1000, static_cast<uint64_t>(Rate * ProbeSeconds));
    const TRunResult R = RunOnce(S, Rate, Count, O.Size);
    PrintRun(R.ZeroLoss() ? "clean" : "lossy", R);
    if (!R.ZeroLoss()) return 0.0;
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

void ModeSearch(ISubject& S, const TBenchOptions& O) {
  const int Repeats = O.Repeats ? O.Repeats : (O.Quick ? 1 : 3);
  const double ProbeSeconds = O.Seconds > 0 ? O.Seconds : (O.Quick ? 1.0 : 2.0);
  const int BisectSteps = O.Quick ? 3 : 4;
  std::printf("highest paced rate with zero loss: %d search(es), %.1f s per probe\n", Repeats,
              ProbeSeconds);
  std::vector<double> Found;
  bool AnyCapped = false;
  for (int I = 0; I < Repeats; ++I) {
    // Later searches start near the first result; the bisection does not depend on it.
    const double Start =
        Found.empty() ? SearchStartRate : std::max(SearchStartRate / 4, std::floor(Found[0] / 4));
    bool Capped = false;
    Found.push_back(SearchOnce(S, O, Start, ProbeSeconds, BisectSteps, Capped));
    AnyCapped = AnyCapped || Capped;
    std::printf("  search %d: %.0f datagrams/s%s\n", I + 1, Found.back(),
                Capped ? " (the sender's limit)" : "");
  }
  std::vector<double> Sorted = Found;
  std::sort(Sorted.begin(), Sorted.end());
  const double Median = Sorted[Sorted.size() / 2];
  std::printf("  median: %.0f datagrams/s\n", Median);
  Result("zero_loss_rate", Median);
  Result("zero_loss_capped", AnyCapped ? 1 : 0);
}

// Threads that started after the first snapshot count from zero. Returns the wake-ups of
// all threads together.
long long PrintThreadDeltas(const std::vector<TThreadStats>& Before,
                            const std::vector<TThreadStats>& After, pid_t Pid, double Seconds,
                            bool Switches) {
  long long WakeUps = 0;
  for (const TThreadStats& A : After) {
    const auto B = std::find_if(Before.begin(), Before.end(),
                                [&](const TThreadStats& T) { return T.Tid == A.Tid; });
    const TThreadStats Zero;
    const TThreadStats& First = B == Before.end() ? Zero : *B;
    const char* Role = A.Tid == (Pid ? Pid : getpid()) ? "(main)" : "      ";
    WakeUps += A.VoluntarySwitches - First.VoluntarySwitches;
    if (Switches)
      std::printf("    thread %-7d %-16s %s %6.1f wake-ups/s\n", A.Tid, A.Name.c_str(), Role,
                  static_cast<double>(A.VoluntarySwitches - First.VoluntarySwitches) / Seconds);
    else
      std::printf("    thread %-7d %-16s %s %6.2f CPU s\n", A.Tid, A.Name.c_str(), Role,
                  A.CpuSeconds - First.CpuSeconds);
  }
  return WakeUps;
}

void ModeCpu(ISubject& S, const TBenchOptions& O) {
  const double Rate = O.Rate > 0 ? O.Rate : 5000;
  const uint64_t Count = O.Count ? O.Count : (O.Quick ? 25000 : 100000);
  std::printf("CPU at a steady %.0f datagrams/s for %llu datagrams\n", Rate,
              static_cast<unsigned long long>(Count));
  const std::vector<TThreadStats> Before = ThreadStats(S.Pid());
  std::vector<TThreadStats> After;
  const TRunResult R = RunOnce(S, Rate, Count, O.Size, &After);
  PrintRun("steady", R);
  std::printf("  CPU by thread over the run (the sender's thread has ended):\n");
  PrintThreadDeltas(Before, After, S.Pid(), R.Seconds, false);
  Result("cpu_per_100k", R.CpuPer100k(), 3);
  if (S.CompanionPid() != 0 && R.Verdict.Logged > 0) {
    const double Per100k = R.CompanionCpu * 100000.0 / static_cast<double>(R.Verdict.Logged);
    std::printf("  companion process %d: %.2f CPU s (%.3f s/100k)\n", S.CompanionPid(),
                R.CompanionCpu, Per100k);
    Result("companion_cpu_per_100k", Per100k, 3);
  }
  Result("cpu_kept_percent", R.KeptPercent(), 2);
}

void ModeIdle(ISubject& S, const TBenchOptions& O) {
  const double Seconds = O.Mode == "idle" && O.Seconds > 0 ? O.Seconds : 5;
  std::printf("idle wake-ups: collector started, no traffic, %.0f s\n", Seconds);
  S.Start(NextRunId(), O.Size, true);
  S.Pump(500);  // let start-up work settle
  const std::vector<TThreadStats> Before = ThreadStats(S.Pid());
  const double T0 = Now();
  S.Pump(static_cast<int>(Seconds * 1000));
  const double Elapsed = Now() - T0;
  const std::vector<TThreadStats> After = ThreadStats(S.Pid());
  S.Finish(0);
  const long long Total = PrintThreadDeltas(Before, After, S.Pid(), Elapsed, true);
  std::printf("  total: %.1f wake-ups/s (voluntary context switches of all threads)\n",
              static_cast<double>(Total) / Elapsed);
  Result("idle_wakeups_per_s", static_cast<double>(Total) / Elapsed, 1);
}

[[noreturn]] void UsageExit(const char* Usage) {
  std::fprintf(stderr, "%s%s", Usage, CommonUsage);
  std::exit(2);
}

}  // namespace

bool ReadOptions(int Argc, char** Argv, std::map<std::string, std::string>& Values,
                 const std::vector<std::string>& Flags) {
  for (int I = 1; I < Argc; ++I) {
    const std::string Name = Argv[I];
    if (std::find(Flags.begin(), Flags.end(), Name) != Flags.end())
      Values[Name] = "1";
    else if (Values.count(Name) && I + 1 < Argc)
      Values[Name] = Argv[++I];
    else
      return false;
  }
  return std::none_of(Values.begin(), Values.end(), [](const auto& V) { return V.second.empty(); });
}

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
  // the subjects count progress by file size.
  if (O.Size < MaxHeaderSize || O.Size > 8192 || O.Rate < 0 || O.Seconds < 0 || O.Repeats < 0)
    UsageExit(Usage);
  return O;
}

int RunBench(ISubject& Subject, const TBenchOptions& O) {
  std::printf("== %s: mode %s, %zu-byte datagrams%s\n", Subject.Name().c_str(), O.Mode.c_str(),
              O.Size, O.Quick ? ", quick" : "");
  std::fflush(stdout);
  try {
    // A comma-separated list runs several modes in this one process, in the order given.
    std::vector<std::string> Modes;
    const std::string List = O.Mode == "all" ? "search,burst,cpu,idle" : O.Mode;
    for (size_t At = 0; At <= List.size();) {
      const size_t Comma = std::min(List.find(',', At), List.size());
      Modes.push_back(List.substr(At, Comma - At));
      At = Comma + 1;
    }
    for (const std::string& Mode : Modes) {
      if (Mode == "search")
        ModeSearch(Subject, O);
      else if (Mode == "burst")
        ModeBurst(Subject, O);
      else if (Mode == "cpu")
        ModeCpu(Subject, O);
      else if (Mode == "idle")
        ModeIdle(Subject, O);
      else
        throw std::runtime_error("unknown mode " + Mode);
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", Subject.Name().c_str(), E.what());
    return 1;
  }
  const long Rss = PeakRssKiB(Subject.Pid());
  std::printf("peak RSS: %.1f MiB\n", static_cast<double>(Rss) / 1024.0);
  Result("peak_rss_kib", static_cast<double>(Rss));
  return 0;
}
