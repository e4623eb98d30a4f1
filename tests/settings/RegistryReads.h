// Registry reads as text for table-driven tests: the result, or "error: " and the
// exception's text.
#pragma once

#include <functional>
#include <string>

#include "RegLib.h"

// Turns one registry read into text, so a table row can expect a value or a failure in the same
// string field; Outcome catches ERegistryException and nothing else, so a different exception
// still fails the test.
inline std::string Outcome(const std::function<std::string()>& Operation) {
  try {
    return Operation();
  } catch (const ERegistryException& E) {
    return std::string("error: ") + E.what();
  }
}

enum class TRead { Exists, Integer, Bool, String };

inline std::string Read(TRegistry& Registry, TRead What, const std::string& Name) {
  return Outcome([&]() -> std::string {
    switch (What) {
      case TRead::Exists:
        return Registry.ValueExists(Name) ? "true" : "false";
      case TRead::Integer:
        return std::to_string(Registry.ReadInteger(Name));
      case TRead::Bool:
        return Registry.ReadBool(Name) ? "true" : "false";
      case TRead::String:
        return Registry.ReadString(Name);
    }
    // Reached only for a value outside the enumerators.
    return {};
  });
}
