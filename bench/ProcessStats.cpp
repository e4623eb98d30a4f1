#include "ProcessStats.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// utime + stime from a stat file, in seconds; the name field may hold blanks, so parse
// after its ')'. False when the file cannot be read.
bool StatCpuSeconds(const std::string& Path, double& Seconds) {
  std::ifstream In(Path);
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const size_t Close = Text.rfind(')');
  if (Close == std::string::npos || Close + 2 > Text.size()) return false;
  std::istringstream Fields(Text.substr(Close + 2));
  std::string Field;
  unsigned long long UTime = 0, STime = 0;
  // Fields from the state (field 3) on; utime and stime are fields 14 and 15.
  for (int I = 3; I <= 15 && Fields >> Field; ++I) {
    if (I == 14) UTime = std::stoull(Field);
    if (I == 15) STime = std::stoull(Field);
  }
  Seconds = static_cast<double>(UTime + STime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return true;
}

long long StatusValue(const std::string& Path, const std::string& Key) {
  std::ifstream In(Path);
  std::string Line;
  while (std::getline(In, Line))
    if (Line.compare(0, Key.size(), Key) == 0) return std::stoll(Line.substr(Key.size()));
  return 0;
}

}  // namespace

double ProcessCpuSeconds(pid_t Pid) {
  double Seconds = 0;
  if (!StatCpuSeconds("/proc/" + std::to_string(Pid) + "/stat", Seconds))
    throw std::runtime_error("process " + std::to_string(Pid) + " has ended");
  return Seconds;
}

std::vector<TThreadStats> ThreadStats(pid_t Pid) {
  std::vector<TThreadStats> Threads;
  const std::string Tasks = "/proc/" + std::to_string(Pid) + "/task";
  DIR* Dir = opendir(Tasks.c_str());
  if (Dir == nullptr) return Threads;
  while (const dirent* Entry = readdir(Dir)) {
    if (Entry->d_name[0] == '.') continue;
    const std::string Task = Tasks + "/" + Entry->d_name;
    TThreadStats T;
    T.Tid = static_cast<pid_t>(std::stol(Entry->d_name));
    std::ifstream Comm(Task + "/comm");
    std::getline(Comm, T.Name);
    StatCpuSeconds(Task + "/stat", T.CpuSeconds);
    T.VoluntarySwitches = StatusValue(Task + "/status", "voluntary_ctxt_switches:");
    Threads.push_back(T);
  }
  closedir(Dir);
  return Threads;
}

namespace {

// Sums a value over the UDP sockets bound to Port, as /proc/net/udp lists them ("sl
// local_address rem_address st tx_queue:rx_queue ... drops": the local address is ADDR:PORT in
// hex); -1 when no socket holds the port. Field takes a line's fields after the local address.
template <typename F>
long long SumOverSockets(uint16_t Port, F Field) {
  std::ifstream In("/proc/net/udp");
  std::string Line;
  std::getline(In, Line);  // the heading
  long long Sum = -1;
  while (std::getline(In, Line)) {
    std::istringstream Fields(Line);
    std::string Slot, Local, Item;
    Fields >> Slot >> Local;
    std::vector<std::string> Rest;
    while (Fields >> Item) Rest.push_back(Item);
    const size_t Colon = Local.find(':');
    if (Colon == std::string::npos || Rest.size() < 3) continue;
    if (std::stoul(Local.substr(Colon + 1), nullptr, 16) != Port) continue;
    Sum = (Sum < 0 ? 0 : Sum) + Field(Rest);
  }
  return Sum;
}

}  // namespace

long long SocketDrops(uint16_t Port) {
  return SumOverSockets(Port,
                        [](const std::vector<std::string>& F) { return std::stoll(F.back()); });
}

long long SocketQueueBytes(uint16_t Port) {
  return SumOverSockets(Port, [](const std::vector<std::string>& F) {
    // F[0] is the remote address, F[1] the state, F[2] "tx_queue:rx_queue" in hex.
    const size_t Colon = F[2].find(':');
    return Colon == std::string::npos ? 0LL : std::stoll(F[2].substr(Colon + 1), nullptr, 16);
  });
}
