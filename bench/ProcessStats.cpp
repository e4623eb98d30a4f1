#include "ProcessStats.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

std::string ProcDir(pid_t Pid) {
  return Pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(Pid);
}

double TicksToSeconds(unsigned long long Ticks) {
  return static_cast<double>(Ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// utime + stime from a stat file; the name field may hold blanks, so parse after its ')'.
double StatCpuSeconds(const std::string& Path) {
  std::ifstream In(Path);
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const size_t Close = Text.rfind(')');
  if (Close == std::string::npos) return 0;
  std::istringstream Fields(Text.substr(Close + 2));
  std::string Field;
  unsigned long long UTime = 0, STime = 0;
  // Fields from the state (field 3) on; utime and stime are fields 14 and 15.
  for (int I = 3; I <= 15 && Fields >> Field; ++I) {
    if (I == 14) UTime = std::stoull(Field);
    if (I == 15) STime = std::stoull(Field);
  }
  return TicksToSeconds(UTime + STime);
}

long long StatusValue(const std::string& Path, const std::string& Key) {
  std::ifstream In(Path);
  std::string Line;
  while (std::getline(In, Line))
    if (Line.compare(0, Key.size(), Key) == 0) return std::stoll(Line.substr(Key.size()));
  return 0;
}

}  // namespace

double SelfCpuSeconds() {
  rusage Usage;
  getrusage(RUSAGE_SELF, &Usage);
  const auto Seconds = [](const timeval& T) {
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) * 1e-6;
  };
  return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

double ProcessCpuSeconds(pid_t Pid) { return StatCpuSeconds(ProcDir(Pid) + "/stat"); }

long PeakRssKiB(pid_t Pid) {
  return static_cast<long>(StatusValue(ProcDir(Pid) + "/status", "VmHWM:"));
}

std::vector<TThreadStats> ThreadStats(pid_t Pid) {
  std::vector<TThreadStats> Threads;
  const std::string Tasks = ProcDir(Pid) + "/task";
  DIR* Dir = opendir(Tasks.c_str());
  if (Dir == nullptr) return Threads;
  while (const dirent* Entry = readdir(Dir)) {
    if (Entry->d_name[0] == '.') continue;
    const std::string Task = Tasks + "/" + Entry->d_name;
    TThreadStats T;
    T.Tid = static_cast<pid_t>(std::stol(Entry->d_name));
    std::ifstream Comm(Task + "/comm");
    std::getline(Comm, T.Name);
    T.CpuSeconds = StatCpuSeconds(Task + "/stat");
    T.VoluntarySwitches = StatusValue(Task + "/status", "voluntary_ctxt_switches:");
    Threads.push_back(T);
  }
  closedir(Dir);
  return Threads;
}
