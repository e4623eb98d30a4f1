// What TRegistry needs from the place the values live: one open key whose values can be
// queried (type and raw bytes) and set. The Windows registry and the per-user store file
// each provide it; the type rules and error texts stay in TRegistry, shared by both.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "RegLib.h"

// Registry value types, with the registry's own numbers.
namespace RegType {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t Sz = 1;
inline constexpr uint32_t ExpandSz = 2;
inline constexpr uint32_t Binary = 3;
inline constexpr uint32_t Dword = 4;
}  // namespace RegType

// REG_DWORD data: 4 bytes, least significant first, on every system.
inline std::string DwordBytes(uint32_t Number) {
  std::string Data(4, '\0');
  for (size_t I = 0; I < 4; ++I) Data[I] = static_cast<char>((Number >> (8 * I)) & 0xFF);
  return Data;
}

inline uint32_t DwordFromBytes(std::string_view Data) {  // Data holds 4 bytes
  uint32_t Number = 0;
  for (size_t I = 4; I-- > 0;) Number = (Number << 8) | static_cast<uint8_t>(Data[I]);
  return Number;
}

struct TRegValue {
  uint32_t Type = RegType::None;
  std::string Data;  // the stored bytes, as they are
};

// An open key; destroying it closes the key.
class TRegistryBackend {
 public:
  virtual ~TRegistryBackend() = default;
  // The value's type and bytes, or nothing when it cannot be queried (missing).
  virtual std::optional<TRegValue> QueryValue(const std::string& Name) = 0;
  // False when the system refuses the write.
  virtual bool SetValue(const std::string& Name, uint32_t Type, std::string_view Data) = 0;
};

// Opens (or with CanCreate, creates) the key at Path below Root; Path's parts are separated
// by backslashes and do not start with one. Null when the key cannot be opened.
// The store file backend raises ERegistryException for a file it cannot parse.
std::unique_ptr<TRegistryBackend> OpenRegistryBackend(TRootKey Root, const std::string& Path,
                                                      bool CanCreate);
