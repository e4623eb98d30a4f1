/*
 * Gives typed access to the values of one open key on top of a TRegistryBackend, which does the
 * actual storage. OpenKey must succeed before values can be read or written; without an open key,
 * reads and writes raise the same errors as a missing value or a refused write. The free functions
 * at the end wrap opening and reading for callers that need one key or one string.
 */
#include "RegLib.h"

#include "RegistryBackend.h"

namespace {

std::string Quoted(const std::string& Name) { return "'" + Name + "'"; }

[[noreturn]] void RaiseGetFailed(const std::string& Name) {
  throw ERegistryException("Failed to get data for " + Quoted(Name));
}

[[noreturn]] void RaiseInvalidType(const std::string& Name) {
  throw ERegistryException("Invalid data type for " + Quoted(Name));
}

// Treats "no key open" like "no such value", so the read methods need just one check.
std::optional<TRegValue> Query(TRegistryBackend* Key, const std::string& Name) {
  if (!Key) return std::nullopt;
  return Key->QueryValue(Name);
}

void SetValue(TRegistryBackend* Key, const std::string& Name, uint32_t Type,
              std::string_view Data) {
  if (!Key || !Key->SetValue(Name, Type, Data))
    throw ERegistryException("Failed to set data for " + Quoted(Name));
}

std::string JoinKeyPath(const std::string& Parent, const std::string& Child) {
  if (Parent.empty() || Child.empty()) return Parent + Child;
  return Parent + "\\" + Child;
}

}  // namespace

TRegistry::TRegistry() = default;

// Defined here because the header only declares TRegistryBackend, and deleting it through the
// unique_ptr needs the full type.
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(TRootKey Root) {
  // The open key and its path belong to the old root, so they are dropped when the root changes.
  if (Root != FRoot) CloseKey();
  FRoot = Root;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
  // Without the leading backslash the path is below the key that is open.
  const bool FromRoot = !Key.empty() && Key.front() == '\\';
  // Must be computed before CloseKey clears FCurrentPath. With Software open, "Morvant" gives
  // "Software\Morvant"; with no key open, it starts at the root.
  const std::string Path =
      FromRoot ? Key.substr(1) : JoinKeyPath(FKey ? FCurrentPath : std::string(), Key);
  CloseKey();
  FKey = OpenRegistryBackend(FRoot, Path, CanCreate);
  // Set only on success, so a failed open leaves the path empty, and the previously open key is
  // closed as well.
  if (FKey) FCurrentPath = Path;
  return FKey != nullptr;
}

void TRegistry::CloseKey() {
  FKey.reset();
  FCurrentPath.clear();
}

bool TRegistry::ValueExists(const std::string& Name) { return Query(FKey.get(), Name).has_value(); }

int32_t TRegistry::ReadInteger(const std::string& Name) {
  // The system reads into a 4-byte buffer: longer data does not fit whatever its type,
  // and data that fits still has to be a REG_DWORD.
  const auto Value = Query(FKey.get(), Name);
  // The size check comes first and decides which error appears: a 6-byte string fails as "Failed
  // to get data", a 2-byte one as "Invalid data type".
  if (!Value || Value->Data.size() > 4) RaiseGetFailed(Name);
  if (Value->Type != RegType::Dword || Value->Data.size() != 4) RaiseInvalidType(Name);
  return static_cast<int32_t>(DwordFromBytes(Value->Data));
}

bool TRegistry::ReadBool(const std::string& Name) { return ReadInteger(Name) != 0; }

std::string TRegistry::ReadString(const std::string& Name) {
  const auto Value = Query(FKey.get(), Name);
  if (!Value) RaiseGetFailed(Name);
  // Checked before the type, so a value without data reads as an empty string whatever its type.
  if (Value->Data.empty()) return {};
  if (Value->Type != RegType::Sz && Value->Type != RegType::ExpandSz) RaiseInvalidType(Name);
  // Data without a NUL is returned whole, since substr accepts npos as the length.
  return Value->Data.substr(0, Value->Data.find('\0'));
}

void TRegistry::WriteInteger(const std::string& Name, int32_t Value) {
  SetValue(FKey.get(), Name, RegType::Dword, DwordBytes(static_cast<uint32_t>(Value)));
}

void TRegistry::WriteBool(const std::string& Name, bool Value) {
  WriteInteger(Name, Value ? 1 : 0);
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
  // The terminating NUL is part of the stored data, so "" is stored as one NUL byte.
  SetValue(FKey.get(), Name, RegType::Sz, std::string_view(Value.c_str(), Value.size() + 1));
}

// The returned object may have no key open; its reads and writes then raise.
std::unique_ptr<TRegistry> OpenRegKey(TRootKey Root, const std::string& KeyPath) {
  auto Registry = std::make_unique<TRegistry>();
  Registry->SetRootKey(Root);
  Registry->OpenKey(KeyPath, true);
  return Registry;
}

std::string ReadRegString(TRootKey Root, const std::string& KeyPath, const std::string& Name) {
  const auto Registry = OpenRegKey(Root, KeyPath);
  // The check turns a missing value, or a key that did not open, into an empty string; a value of
  // the wrong type still raises.
  return Registry->ValueExists(Name) ? Registry->ReadString(Name) : std::string();
}
