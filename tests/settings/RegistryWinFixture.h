// The real Windows registry for the tests: a key of the test's own under
// HKEY_CURRENT_USER, removed with everything below it afterwards, and plain advapi32 access
// to it, so values are set and inspected without the code under test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

struct TRawValue {
  DWORD Type = REG_NONE;
  std::string Data;
  bool operator==(const TRawValue&) const = default;
};

inline void PrintTo(const TRawValue& Value, std::ostream* Out) {
  *Out << "type " << Value.Type << ",";
  for (const char C : Value.Data) *Out << ' ' << std::hex << (static_cast<unsigned>(C) & 0xFF);
  *Out << std::dec;
}

// Every value of a key by name, to show what a call changed.
using TRawValues = std::map<std::string, TRawValue>;

class RegistryWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FMorvantExisted = KeyExists(HKEY_CURRENT_USER, "Software\\Morvant");
    KeyPath = "Software\\Morvant\\QuillmereTest" + std::to_string(::GetCurrentProcessId());
    ::RegDeleteTreeA(HKEY_CURRENT_USER, KeyPath.c_str());  // left by a run that crashed
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
  }

  void TearDown() override {
    if (Key) ::RegCloseKey(Key);
    EXPECT_EQ(::RegDeleteTreeA(HKEY_CURRENT_USER, KeyPath.c_str()), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, KeyPath));
    // "Morvant" too when the test made it and it is empty again (a key with subkeys or
    // values is never deleted here).
    if (!FMorvantExisted && IsEmptyKey(HKEY_CURRENT_USER, "Software\\Morvant"))
      ::RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Morvant");
  }

  // The test key as TRegistry::OpenKey takes it: from the root.
  std::string FromRoot(std::string_view Below = {}) const {
    std::string Path = "\\" + KeyPath;
    if (!Below.empty()) Path.append("\\").append(Below);
    return Path;
  }

  static bool KeyExists(HKEY Parent, const std::string& Path) {
    HKEY Found;
    if (::RegOpenKeyExA(Parent, Path.c_str(), 0, KEY_READ, &Found) != ERROR_SUCCESS) return false;
    ::RegCloseKey(Found);
    return true;
  }

  static bool IsEmptyKey(HKEY Parent, const std::string& Path) {
    HKEY Found;
    if (::RegOpenKeyExA(Parent, Path.c_str(), 0, KEY_READ, &Found) != ERROR_SUCCESS) return false;
    DWORD SubKeys = 1, Values = 1;
    const LONG Result = ::RegQueryInfoKeyA(Found, nullptr, nullptr, nullptr, &SubKeys, nullptr,
                                           nullptr, &Values, nullptr, nullptr, nullptr, nullptr);
    ::RegCloseKey(Found);
    return Result == ERROR_SUCCESS && SubKeys == 0 && Values == 0;
  }

  // Sets a value of the key Below the test key (created when missing), as another program
  // would.
  void SetRaw(const std::string& Below, const std::string& Name, DWORD Type,
              std::string_view Data) const {
    HKEY Target;
    ASSERT_EQ(::RegCreateKeyExA(Key, Below.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &Target, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(
        ::RegSetValueExA(Target, Name.c_str(), 0, Type, reinterpret_cast<const BYTE*>(Data.data()),
                         static_cast<DWORD>(Data.size())),
        ERROR_SUCCESS)
        << Name;
    ::RegCloseKey(Target);
  }

  // Every value of the key Below the test key, or nothing when that key does not exist.
  std::optional<TRawValues> ReadRaw(const std::string& Below) const {
    HKEY Target;
    if (::RegOpenKeyExA(Key, Below.c_str(), 0, KEY_READ, &Target) != ERROR_SUCCESS)
      return std::nullopt;
    TRawValues Values;
    for (DWORD Index = 0;; ++Index) {
      char Name[256];
      DWORD NameSize = sizeof Name;
      DWORD Type = REG_NONE;
      std::string Data(64 * 1024, '\0');
      DWORD DataSize = static_cast<DWORD>(Data.size());
      const LONG Result = ::RegEnumValueA(Target, Index, Name, &NameSize, nullptr, &Type,
                                          reinterpret_cast<BYTE*>(Data.data()), &DataSize);
      if (Result == ERROR_NO_MORE_ITEMS) break;
      if (Result != ERROR_SUCCESS) {
        ADD_FAILURE() << "RegEnumValueA failed with " << Result;
        break;
      }
      Data.resize(DataSize);
      Values[std::string(Name, NameSize)] = {Type, Data};
    }
    ::RegCloseKey(Target);
    return Values;
  }

  HKEY Key = nullptr;   // the test key, opened directly
  std::string KeyPath;  // below HKEY_CURRENT_USER, without a leading backslash

 private:
  bool FMorvantExisted = false;
};
