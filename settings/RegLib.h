// The per-user registry as the settings see it: a key under HKEY_CURRENT_USER with typed
// values. On Windows it is the registry itself; elsewhere a per-user store file in the
// registry's text export format. Both keep value types, so a wrong-typed value gives the
// same error on every system.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

enum class TRootKey { CurrentUser };

inline constexpr const char* SettingsKeyPath = "\\Software\\Morvant\\Quillmere";

class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TRegistryBackend;

class TRegistry final {
 public:
  TRegistry();   // root HKEY_CURRENT_USER, read and write access
  ~TRegistry();  // closes an open key
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  void SetRootKey(TRootKey Root);
  // A path starting with a backslash starts at the root, any other below the open key.
  // False on failure; then no key is open. A store file that cannot be parsed raises
  // ERegistryException naming path and line.
  bool OpenKey(const std::string& Key, bool CanCreate);
  void CloseKey();

  // Reads of a missing value (or with no key open) raise "Failed to get data for '%s'";
  // a write the system refuses (or with no key open) raises "Failed to set data for '%s'".
  bool ValueExists(const std::string& Name);
  int32_t ReadInteger(const std::string& Name);  // REG_DWORD only
  bool ReadBool(const std::string& Name);
  std::string ReadString(const std::string& Name);  // REG_SZ / REG_EXPAND_SZ, up to the first NUL
  void WriteInteger(const std::string& Name, int32_t Value);
  void WriteBool(const std::string& Name, bool Value);
  void WriteString(const std::string& Name, const std::string& Value);

 private:
  TRootKey FRoot = TRootKey::CurrentUser;
  std::unique_ptr<TRegistryBackend> FKey;  // the open key, or none
  std::string FCurrentPath;                // the open key's path below the root
};

// Opens KeyPath (with creation) and hands the object to the caller; the open's success is
// not examined.
std::unique_ptr<TRegistry> OpenRegKey(TRootKey Root, const std::string& KeyPath);
// The string value Name, or empty when it does not exist.
std::string ReadRegString(TRootKey Root, const std::string& KeyPath, const std::string& Name);
