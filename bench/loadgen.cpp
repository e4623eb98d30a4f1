// quillmere-loadgen: sends numbered syslog datagrams to 127.0.0.1:<port>.
//   --port P (required)  --rate R (datagrams/s, 0 = full speed)  --count N  --seconds S
//   --size B (bytes, default 100)  --run-id ID
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>

#include "LoadGen.h"
#include "Options.h"

namespace {

// Ends the process with status 2, which keeps a bad command line apart from a failed send, where
// main returns 1.
[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: quillmere-loadgen --port P [--rate R] [--count N] [--seconds S] "
               "[--size B] [--run-id ID]\n");
  std::exit(2);
}

}  // namespace

int main(int Argc, char** Argv) {
  // Values stay text until the conversions below, so a single catch covers a malformed or
  // out-of-range number in any of the six options.
  std::map<std::string, std::string> Values{{"--port", ""},        {"--rate", "0"},
                                            {"--count", "100000"}, {"--seconds", "60"},
                                            {"--size", "100"},     {"--run-id", "0"}};
  if (!ReadOptions(Argc, Argv, Values, {})) Usage();
  TLoadPlan Plan;
  // Wider than the plan's 16-bit port so the range check sees the number as typed: 70000 is
  // rejected here, whereas narrowing it first would turn it into 4464.
  long long Port = -1;
  try {
    Port = std::stoll(Values["--port"]);
    Plan.Rate = std::stod(Values["--rate"]);
    Plan.Count = std::stoull(Values["--count"]);
    Plan.Seconds = std::stod(Values["--seconds"]);
    Plan.Size = std::stoull(Values["--size"]);
    Plan.RunId = static_cast<uint32_t>(std::stoul(Values["--run-id"]));
  } catch (const std::exception&) {
    // Does not return, so a partly filled Plan never reaches SendLoad.
    Usage();
  }
  // A rate of 0 passes because it means full speed; a duration of 0 does not.
  if (Port < 1 || Port > 65535 || Plan.Rate < 0 || Plan.Seconds <= 0) Usage();
  Plan.Port = static_cast<uint16_t>(Port);

  try {
    const TLoadResult R = SendLoad(Plan);
    std::printf("sent %llu datagrams of %zu bytes to 127.0.0.1:%u in %.3f s: %.0f datagrams/s",
                static_cast<unsigned long long>(R.Sent), Plan.Size, Plan.Port, R.Seconds, R.Rate());
    // At full speed there is no target rate to set beside the measured one.
    if (Plan.Rate > 0) std::printf(" (asked for %.0f)", Plan.Rate);
    std::printf(", run id %u, %llu refused sends retried\n", Plan.RunId,
                static_cast<unsigned long long>(R.SendErrors));
  } catch (const std::exception& E) {
    std::fprintf(stderr, "quillmere-loadgen: %s\n", E.what());
    return 1;
  }
  return 0;
}
