// What the system counts for a process and its threads: CPU time, peak memory and the
// number of times each thread went to sleep voluntarily (its wake-ups).
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

struct TThreadStats {
  pid_t Tid = 0;
  std::string Name;
  double CpuSeconds = 0;
  long long VoluntarySwitches = 0;
};

// CPU time of the whole calling process, all threads included.
double SelfCpuSeconds();
// CPU time of another process, all threads included; 0 when it cannot be read.
double ProcessCpuSeconds(pid_t Pid);
// Peak resident memory in KiB (VmHWM); Pid 0 means this process.
long PeakRssKiB(pid_t Pid = 0);
// Every thread of the process (Pid 0: this one).
std::vector<TThreadStats> ThreadStats(pid_t Pid = 0);
