// A private per-user store for each test: HOME and XDG_CONFIG_HOME point into a fresh
// temporary folder, so the real store file is used without touching the user's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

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
  fs::path StoreFile() const { return Config / "Morvant" / "Quillmere.reg"; }

  void WriteStore(const std::string& Text) const {
    fs::create_directories(StoreFile().parent_path());
    std::ofstream(StoreFile(), std::ios::binary) << Text;
  }

  std::string ReadStore() const { return ReadBytes(StoreFile()); }

  fs::path Dir;
  fs::path Config;

 private:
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
};
