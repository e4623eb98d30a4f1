// quillmere-loadgen: sends numbered syslog datagrams to 127.0.0.1:<port>.
//   --port P (required)  --rate R (datagrams/s, 0 = full speed)  --count N  --seconds S
//   --size B (bytes, default 100)  --run-id ID
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "LoadGen.h"

namespace {

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: quillmere-loadgen --port P [--rate R] [--count N] [--seconds S] "
               "[--size B] [--run-id ID]\n");
  std::exit(2);
}

}  // namespace

int main(int Argc, char** Argv) {
  TLoadPlan Plan;
  Plan.Count = 100000;
  Plan.Seconds = 60;
  long long Port = -1;
  try {
    for (int I = 1; I < Argc; ++I) {
      const std::string_view Name = Argv[I];
      if (I + 1 >= Argc) Usage();
      const std::string Value = Argv[++I];
      if (Name == "--port")
        Port = std::stoll(Value);
      else if (Name == "--rate")
        Plan.Rate = std::stod(Value);
      else if (Name == "--count")
        Plan.Count = std::stoull(Value);
      else if (Name == "--seconds")
        Plan.Seconds = std::stod(Value);
      else if (Name == "--size")
        Plan.Size = std::stoull(Value);
      else if (Name == "--run-id")
        Plan.RunId = static_cast<uint32_t>(std::stoul(Value));
      else
        Usage();
    }
  } catch (const std::exception&) {
    Usage();
  }
  if (Port < 1 || Port > 65535 || Plan.Rate < 0 || Plan.Seconds <= 0) Usage();
  Plan.Port = static_cast<uint16_t>(Port);

  try {
    const TLoadResult R = SendLoad(Plan);
    std::printf("sent %llu datagrams of %zu bytes to 127.0.0.1:%u in %.3f s: %.0f datagrams/s",
                static_cast<unsigned long long>(R.Sent), Plan.Size, Plan.Port, R.Seconds, R.Rate());
    if (Plan.Rate > 0) std::printf(" (asked for %.0f)", Plan.Rate);
    std::printf(", run id %u, %llu refused sends retried\n", Plan.RunId,
                static_cast<unsigned long long>(R.SendErrors));
  } catch (const std::exception& E) {
    std::fprintf(stderr, "quillmere-loadgen: %s\n", E.what());
    return 1;
  }
  return 0;
}
