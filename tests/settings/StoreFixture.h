// A private per-user store for each test: HOME and XDG_CONFIG_HOME point into a fresh
// temporary folder, so the real store file is used without touching the user's own. On
// Windows, where the store is the registry, the settings key is moved aside instead.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>

#include "SettingsKeyAside.h"
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace fs = std::filesystem;

// The start of a store file holding the settings key, as the store writes it.
inline const std::string KeyHeader =
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere]\n";

inline std::string ReadBytes(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

class StoreTest : public ::testing::Test {
 protected:
#ifdef _WIN32
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("store-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(Dir);
    ASSERT_TRUE(fs::create_directory(Dir));
    Config = Dir / "config";
    FSettings.emplace();
  }

  void TearDown() override {
    FSettings.reset();
    Remove(Dir);
  }
#else
  void SetUp() override {
    std::string Template = (fs::temp_directory_path() / "store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Template.data()), nullptr);
    Dir = Template;
    Config = Dir / "config";
    SaveAndSet("HOME", (Dir / "home").string(), FOldHome);
    SaveAndSet("XDG_CONFIG_HOME", Config.string(), FOldConfig);
  }

  void TearDown() override {
    Restore("HOME", FOldHome);
    Restore("XDG_CONFIG_HOME", FOldConfig);
    Remove(Dir);
  }
#endif

  // Gives back the rights a test took away, then removes Path and all below it.
  static void Remove(const fs::path& Path) {
    std::error_code Ignored;
    fs::permissions(Path, fs::perms::owner_all, fs::perm_options::add, Ignored);
    for (auto It = fs::recursive_directory_iterator(Path, Ignored);
         It != fs::recursive_directory_iterator(); It.increment(Ignored))
      if (It->is_directory() && !It->is_symlink())
        fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, Ignored);
    fs::remove_all(Path, Ignored);
  }

 public:
  // The store file; Windows has none (its store is the registry key).
  fs::path StoreFile() const { return Config / "Morvant" / "Quillmere.reg"; }

#ifdef _WIN32
  void WriteStore(const std::string& Text) const { TSettingsKeyAside::Write(Text); }
  // What the store holds, to compare before and after.
  std::string ReadStore() const { return TSettingsKeyAside::Snapshot(); }
#else
  void WriteStore(const std::string& Text) const {
    fs::create_directories(StoreFile().parent_path());
    std::ofstream(StoreFile(), std::ios::binary) << Text;
  }

  std::string ReadStore() const { return ReadBytes(StoreFile()); }
#endif

  fs::path Dir;
  fs::path Config;

 private:
#ifdef _WIN32
  std::optional<TSettingsKeyAside> FSettings;
#else
  static void SaveAndSet(const char* Name, const std::string& Value,
                         std::optional<std::string>& Old) {
    if (const char* Current = ::getenv(Name)) Old = Current;
    ::setenv(Name, Value.c_str(), 1);
  }
  static void Restore(const char* Name, const std::optional<std::string>& Old) {
    if (Old)
      ::setenv(Name, Old->c_str(), 1);
    else
      ::unsetenv(Name);
  }

  std::optional<std::string> FOldHome;
  std::optional<std::string> FOldConfig;
#endif
};
