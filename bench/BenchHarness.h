// The measuring side shared by every benchmark program: one run sends numbered datagrams
// from a sender thread while the receiver under test (the subject) works on this thread,
// then checks what arrived. The modes (flood, paced, burst, zero-loss search, CPU at a
// steady rate, idle wake-ups) are built from such runs and print their figures, each also
// as a "RESULT name=value" line for scripts.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "LogCheck.h"

struct TRunVerdict {
  uint64_t Logged = 0;  // distinct datagrams of the run that arrived
  uint64_t Duplicates = 0;
  uint64_t OutOfOrder = 0;
  uint64_t Foreign = 0;
  bool OrderChecked = true;  // false: the subject only counted what it received
  long long Listed = -1;     // rows in the window's list; -1 for subjects without one
  // The subject's own count of datagrams the system dropped on its socket; -1 for subjects
  // that keep none.
  long long Dropped = -1;
  bool ListOk = true;
  std::string Note;  // anything else the subject found wrong
  bool Ok() const {
    return Duplicates == 0 && OutOfOrder == 0 && Foreign == 0 && ListOk && Note.empty();
  }
};

// The verdict of a subject whose datagrams end up in a log file.
TRunVerdict VerdictOf(const TLogCheck& Check);

class ISubject {
 public:
  virtual ~ISubject() = default;
  virtual std::string Name() const = 0;
  // Opens a fresh receiver for one run (its own port and log) and returns the port. Idle
  // runs ask the subject to add no wake-ups of its own making.
  virtual uint16_t Start(uint32_t RunId, size_t DatagramSize, bool Idle) = 0;
  // Datagrams handled so far in this run; cheap, asked every few milliseconds.
  virtual uint64_t Progress() = 0;
  // Lets the subject work for about Ms milliseconds on the calling thread.
  virtual void Pump(int Ms) = 0;
  // Ends the run and checks what arrived.
  virtual TRunVerdict Finish(uint64_t Sent) = 0;
  virtual double CpuSeconds() = 0;
  // True when the subject runs in this process: its CPU figures then include the sender
  // thread, which the harness subtracts.
  virtual bool InProcess() const = 0;
  // The process measured for memory and threads; 0 means this one.
  virtual pid_t Pid() const { return 0; }
  // A process the subject depends on whose CPU is worth showing beside its own (the X
  // server); 0 for none.
  virtual pid_t CompanionPid() const { return 0; }
};

struct TBenchOptions {
  std::string Mode = "all";
  uint64_t Count = 0;  // 0: the mode's default
  double Rate = 0;
  double Seconds = 0;  // 0: the mode's default
  size_t Size = 100;
  int Repeats = 0;  // 0: the mode's default
  bool Quick = false;
  std::map<std::string, std::string> Extra;  // the program's own options, by name
};

// Parses the options every benchmark program takes, and the program's own: names in
// ValueExtras take a value, names in FlagExtras none (stored as "1"). Prints Usage and
// exits on an error.
TBenchOptions ParseBenchOptions(int Argc, char** Argv, const std::vector<std::string>& ValueExtras,
                                const std::vector<std::string>& FlagExtras, const char* Usage);

// Runs the chosen mode against the subject; returns the program's exit code.
int RunBench(ISubject& Subject, const TBenchOptions& Options);

inline constexpr const char* CommonUsage =
    "  --mode all|flood|paced|burst|search|cpu|idle, or several joined by commas\n"
    "         (default all: search,burst,cpu,idle)\n"
    "  --count N  --rate R (datagrams/s)  --seconds S  --size B (64..8192, default 100)\n"
    "  --repeats K (zero-loss searches, median reported)  --quick\n";
