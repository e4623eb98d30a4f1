// The measuring side shared by every benchmark program: one run sends numbered datagrams
// from a sender thread while the receiver under test (the subject) works on this thread,
// then checks what arrived. The modes (full-speed bursts, zero-loss search, CPU at a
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

// What a run found: what its log holds (a subject without one sets only Logged) and what
// the subject found itself.
struct TRunVerdict : TLogCheck {
  bool OrderChecked = true;  // false: the subject only counted what it received
  long long Listed = -1;     // rows in the window's list; -1 for subjects without one
  // The subject's own count of datagrams the system dropped on its socket; -1 for subjects
  // that keep none.
  long long Dropped = -1;
  bool ListOk = true;
  std::string Note;  // anything else the subject found wrong
  bool Ok() const { return TLogCheck::Ok() && ListOk && Note.empty(); }
};

// A run's log file as the subjects write it: each datagram of the run on a line of its own,
// all lines of the same length.
struct TRunLog {
  std::string Path;
  uint32_t RunId = 0;
  uint64_t LineBytes = 1;  // a datagram and its line end
  uint64_t Offset = 0;     // where the run's lines begin in a file that holds earlier runs
  uint64_t Size() const;   // the file's bytes now; 0 when there is no file
  // Lines the run has written so far; cheap.
  uint64_t Lines() const;
  TRunVerdict Check(uint64_t Sent) const;
};

// The log of run RunId in Folder for DatagramSize-byte datagrams and CR LF.
TRunLog RunLogIn(const std::string& Folder, uint32_t RunId, size_t DatagramSize);

class ISubject {
 public:
  virtual ~ISubject() = default;
  virtual std::string Name() const = 0;
  // Opens a fresh receiver for one run (its own port and log) and returns the port. Idle
  // runs ask the subject to add no wake-ups of its own making.
  virtual uint16_t Start(uint32_t RunId, size_t DatagramSize, bool Idle) = 0;
  // Datagrams handled so far in this run; cheap, asked every few milliseconds.
  virtual uint64_t Progress() = 0;
  // Lets the subject work for about Ms milliseconds on the calling thread; subjects that
  // work on threads of their own let it sleep.
  virtual void Pump(int Ms);
  // Ends the run and checks what arrived.
  virtual TRunVerdict Finish(uint64_t Sent) = 0;
  // The process measured for CPU, memory and threads; 0 means this one, whose CPU figures
  // then include the sender thread, which the harness subtracts.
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
  // Every option by name, as given or by default; the flags given as "1".
  std::map<std::string, std::string> ByName;
};

// Reads "--name value" options into Values, whose keys are the names there are and whose
// values their defaults, and the Flags given into Values as "1". False on a name it does
// not know, a value missing, or an option whose default is empty left out.
bool ReadOptions(int Argc, char** Argv, std::map<std::string, std::string>& Values,
                 const std::vector<std::string>& Flags);

// Reads the options every benchmark program takes and the program's own (Values and Flags
// as ReadOptions takes them). Prints Usage and exits on an error.
TBenchOptions ParseBenchOptions(int Argc, char** Argv, std::map<std::string, std::string> Values,
                                std::vector<std::string> Flags, const char* Usage);

// Runs the chosen mode against the subject; returns the program's exit code.
int RunBench(ISubject& Subject, const TBenchOptions& Options);

inline constexpr const char* CommonUsage =
    "  --mode all|burst|search|cpu|idle, or several joined by commas\n"
    "         (default all: search,burst,cpu,idle)\n"
    "  --count N  --rate R (datagrams/s)  --seconds S  --size B (64..8192, default 100)\n"
    "  --repeats K (zero-loss searches, median reported)  --quick\n";
