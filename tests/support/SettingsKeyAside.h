// Windows keeps the per-user store in the registry key HKCU\Software\Morvant\Quillmere,
// not in a file of a temporary home. For a test's lifetime the key is moved aside (copied
// below a key of the test's own, then removed), so the test starts without settings, and
// the key as it was comes back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "RegFileFormat.h"
#include "RegistryBackend.h"

class TSettingsKeyAside {
 public:
  static constexpr const wchar_t* KeyPath = L"Software\\Morvant\\Quillmere";

  TSettingsKeyAside()
      : FSavedPath(L"Software\\Morvant\\QuillmereTestSaved" +
                   std::to_wstring(::GetCurrentProcessId())) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, FSavedPath.c_str());  // left by a run that crashed
    HKEY Settings;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath, 0, KEY_READ, &Settings) != ERROR_SUCCESS)
      return;
    HKEY Saved;
    FHadKey = ::RegCreateKeyExW(HKEY_CURRENT_USER, FSavedPath.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &Saved,
                                nullptr) == ERROR_SUCCESS;
    if (FHadKey) {
      EXPECT_EQ(::RegCopyTreeW(Settings, nullptr, Saved), ERROR_SUCCESS);
      ::RegCloseKey(Saved);
    }
    ::RegCloseKey(Settings);
    if (FHadKey) {
      EXPECT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, KeyPath), ERROR_SUCCESS);
    }
  }

  ~TSettingsKeyAside() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, KeyPath);
    if (!FHadKey) return;
    HKEY Settings, Saved;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, &Settings, nullptr) != ERROR_SUCCESS)
      return;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, FSavedPath.c_str(), 0, KEY_READ, &Saved) ==
        ERROR_SUCCESS) {
      if (::RegCopyTreeW(Saved, nullptr, Settings) == ERROR_SUCCESS)
        ::RegDeleteTreeW(HKEY_CURRENT_USER, FSavedPath.c_str());
      ::RegCloseKey(Saved);
    }
    ::RegCloseKey(Settings);
  }

  TSettingsKeyAside(const TSettingsKeyAside&) = delete;
  TSettingsKeyAside& operator=(const TSettingsKeyAside&) = delete;

  // Sets the values a store text (REGEDIT4, as the store file holds it) gives the key, as
  // importing that text would.
  static void Write(std::string_view RegText) {
    const auto Key = OpenRegistryBackend(TRootKey::CurrentUser, "Software\\Morvant\\Quillmere",
                                         true);
    ASSERT_TRUE(Key);
    for (const TRegFileSection& Section : ParseRegFile(RegText).Sections)
      for (const TRegFileValue& Value : Section.Values)
        EXPECT_TRUE(Key->SetValue(Value.Name, Value.Value.Type, Value.Value.Data)) << Value.Name;
  }

  // Every value of the key, name, type and bytes, one per line: equal snapshots mean
  // nothing was written.
  static std::string Snapshot() {
    HKEY Settings;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath, 0, KEY_READ, &Settings) != ERROR_SUCCESS)
      return "no key";
    std::string Text;
    for (DWORD Index = 0;; ++Index) {
      wchar_t Name[256];
      DWORD NameSize = 256;
      DWORD Type = REG_NONE;
      BYTE Data[4096];
      DWORD DataSize = sizeof Data;
      if (::RegEnumValueW(Settings, Index, Name, &NameSize, nullptr, &Type, Data, &DataSize) !=
          ERROR_SUCCESS)
        break;
      for (DWORD I = 0; I < NameSize; ++I) Text += static_cast<char>(Name[I] & 0x7F);
      Text += " type " + std::to_string(Type) + ':';
      for (DWORD I = 0; I < DataSize; ++I) {
        char Hex[4];
        std::snprintf(Hex, sizeof Hex, " %02x", Data[I]);
        Text += Hex;
      }
      Text += '\n';
    }
    ::RegCloseKey(Settings);
    return Text;
  }

 private:
  std::wstring FSavedPath;
  bool FHadKey = false;
};
