// A broken invariant in a fuzz target: say which one, then abort so libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(Condition)                                                                \
  do {                                                                                       \
    if (!(Condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #Condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)
