/*
 * Walks the arguments once, each one given replacing its default in the caller's map, and stops at
 * the first it cannot place.
 */
#include "Options.h"

#include <algorithm>

bool ReadOptions(int Argc, char** Argv, std::map<std::string, std::string>& Values,
                 const std::vector<std::string>& Flags) {
  for (int I = 1; I < Argc; ++I) {
    const std::string Name = Argv[I];
    if (std::find(Flags.begin(), Flags.end(), Name) != Flags.end())
      Values[Name] = std::string(1, '1');  // not from a literal: GCC 12 warns falsely at -O3
    else if (Values.count(Name) && I + 1 < Argc)
      Values[Name] = Argv[++I];
    else
      return false;
  }
  // An option given as an empty string fails here too.
  return std::none_of(Values.begin(), Values.end(), [](const auto& V) { return V.second.empty(); });
}
