// Loading and saving the three settings in the real Windows registry. HKEY_CURRENT_USER is
// mapped onto the test's own key for the test (RegOverridePredefKey), so the store's own
// key path is used and the user's settings are never touched.
#include <vector>

#include "RegLib.h"
#include "RegistryWinFixture.h"
#include "SettingsStore.h"
#include "SettingsStoreCalls.h"

namespace {

using namespace std::string_literals;

// The settings key below the mapped HKEY_CURRENT_USER.
const std::string SettingsKey = std::string(SettingsKeyPath).substr(1);

// Runs the load and save cases against registry data written and read back raw, so the stored
// types and bytes are checked apart from the code under test. SetUp maps HKEY_CURRENT_USER onto
// the fixture's Key, and from then on LoadSettings, SaveSettings and DialogPath work below that
// key while the helpers reach the same place directly. The mapping holds for the whole process, so
// it has to be in place before any settings call and lifted before the fixture cleans up.
class SettingsStoreWinTest : public RegistryWinTest {
 protected:
  void SetUp() override {
    RegistryWinTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function; without this check the
    // mapping would go on with a Key that may not be open.
    if (HasFatalFailure()) return;
    MapCurrentUserTo(Key);
  }
  void TearDown() override {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    // Runs after the mapping is lifted, so the fixture's cleanup sees the real HKEY_CURRENT_USER.
    RegistryWinTest::TearDown();
  }

  static void MapCurrentUserTo(HKEY Target) {
    // Fatal on purpose of SetUp's callers: when the mapping fails there, the test body does not
    // run and so cannot write to the user's own settings. A second call simply replaces the
    // mapping.
    ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, Target), ERROR_SUCCESS);
  }

  void StoreValues(const TRawValues& Values) const {
    for (const auto& [Name, Value] : Values) SetRaw(SettingsKey, Name, Value.Type, Value.Data);
  }
};

struct TLoadCase {
  const char* Name;
  std::optional<TRawValues> Values;  // the key's values, or no key at all
  int32_t Port;
  std::string LogFile;
  std::string Error;
  std::optional<std::string> Dialog;  // what the settings dialog shows as the path
};

// A REG_DWORD is kept lowest byte first, so 8514, or 0x2142, appears in the tables as 42 21 00 00.
// The s suffix keeps the zero bytes; a plain literal would end at the first one.
const TRawValue On{REG_DWORD, "\x01\0\0\0"s};
const TRawValue Off{REG_DWORD, "\0\0\0\0"s};
// Registry text is stored with its ending zero, so Sz("") is one byte long, not empty data.
TRawValue Sz(const std::string& Text) { return {REG_SZ, Text + '\0'}; }

TEST_F(SettingsStoreWinTest, LoadGivesPortAndLogFile) {
  // The expandable path is written out with its own ending zero because Sz makes only REG_SZ
  // values.
  const std::vector<TLoadCase> Cases = {
      {"first run", std::nullopt, 514, "", "", ""},
      {"all three stored",
       TRawValues{
           {"Port", {REG_DWORD, "\x42\x21\0\0"s}}, {"SaveLog", On}, {"Log", Sz("C:\\q.log")}},
       8514, "C:\\q.log", "", "C:\\q.log"},
      {"saving off keeps the path for the dialog",
       TRawValues{{"SaveLog", Off}, {"Log", Sz("C:\\q.log")}}, 514, "", "", "C:\\q.log"},
      {"saving on without a path", TRawValues{{"SaveLog", On}}, 514, "", "", ""},
      {"saving on with an empty path", TRawValues{{"SaveLog", On}, {"Log", Sz("")}}, 514, "", "",
       ""},
      {"any non-zero SaveLog is on",
       TRawValues{{"SaveLog", {REG_DWORD, "\x07\0\0\0"s}}, {"Log", Sz("C:\\q.log")}}, 514,
       "C:\\q.log", "", "C:\\q.log"},
      {"path without SaveLog", TRawValues{{"Log", Sz("C:\\q.log")}}, 514, "", "", "C:\\q.log"},
      {"any port is taken", TRawValues{{"Port", {REG_DWORD, "\xff\xff\xff\xff"}}}, -1, "", "", ""},
      {"port stored as a short text",
       TRawValues{{"Port", Sz("80")}, {"SaveLog", On}, {"Log", Sz("C:\\q.log")}}, 514, "",
       "Invalid data type for 'Port'", "C:\\q.log"},
      {"port stored as a long text",
       TRawValues{{"Port", Sz("65535")}, {"SaveLog", On}, {"Log", Sz("C:\\q.log")}}, 514, "",
       "Failed to get data for 'Port'", "C:\\q.log"},
      {"SaveLog stored as text",
       TRawValues{{"Port", {REG_DWORD, "\x42\x21\0\0"s}}, {"SaveLog", Sz("1")}}, 8514, "",
       "Invalid data type for 'SaveLog'", ""},
      {"path stored as a number", TRawValues{{"SaveLog", On}, {"Log", On}}, 514, "",
       "Invalid data type for 'Log'", std::nullopt},
      {"path with a variable stays unexpanded",
       TRawValues{{"SaveLog", On}, {"Log", {REG_EXPAND_SZ, "%TEMP%\\q.log\0"s}}}, 514,
       "%TEMP%\\q.log", "", "%TEMP%\\q.log"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ::RegDeleteTreeA(Key, "Software");
    // With nullopt nothing is written after the tree is deleted, so the row loads with no settings
    // key at all.
    if (C.Values) StoreValues(*C.Values);
    const TLoaded Loaded = Load();
    EXPECT_EQ(Loaded.Port, C.Port);
    EXPECT_EQ(Loaded.LogFile, C.LogFile);
    EXPECT_EQ(Loaded.Error, C.Error);
    // Skipped for the row whose Log is a number, where there is no path text to compare.
    if (C.Dialog) {
      EXPECT_EQ(DialogPath(), *C.Dialog);
    }
    EXPECT_EQ(ReadRaw(SettingsKey),
              C.Values.value_or(TRawValues{}));  // created empty, else unchanged
  }
}

// Stored is the full set of values expected under the key, so an extra value fails the comparison
// as much as a missing one.
struct TSaveCase {
  int32_t Port;
  bool SaveLog;
  std::string LogPath;
  TRawValues Stored;
  std::string LogFile;
};

TEST_F(SettingsStoreWinTest, SavedSettingsLoadBack) {
  const std::vector<TSaveCase> Cases = {
      {514,
       true,
       "C:\\Users\\ann\\syslog.log",
       {{"Port", {REG_DWORD, "\x02\x02\0\0"s}},
        {"SaveLog", On},
        {"Log", Sz("C:\\Users\\ann\\syslog.log")}},
       "C:\\Users\\ann\\syslog.log"},
      {-1,
       false,
       "C:\\Logs\\q.log",
       {{"Port", {REG_DWORD, "\xff\xff\xff\xff"}},
        {"SaveLog", Off},
        {"Log", Sz("C:\\Logs\\q.log")}},
       ""},
      {8514,
       true,
       "",
       {{"Port", {REG_DWORD, "\x42\x21\0\0"s}}, {"SaveLog", On}, {"Log", Sz("")}},
       ""},
  };
  // The key is not cleared between rows: each later save meets the values of the one before. In
  // the second row SaveLog is off, so the window gets no log file while the dialog still gets the
  // whole path.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.LogPath);
    EXPECT_EQ(SaveError(C.Port, C.SaveLog, C.LogPath), "");
    EXPECT_EQ(ReadRaw(SettingsKey), C.Stored);  // saving again replaces the values
    const TLoaded Loaded = Load();
    EXPECT_EQ(Loaded.Error, "");
    EXPECT_EQ(Loaded.Port, C.Port);
    EXPECT_EQ(Loaded.LogFile, C.LogFile);
    EXPECT_EQ(DialogPath(), C.LogPath);
  }
}

TEST_F(SettingsStoreWinTest, SavingKeepsWhatTheProgramDoesNotOwn) {
  // Columns is a value the settings code does not use, and the subkey below holds a Port of its
  // own; both must come through the save unchanged.
  StoreValues({{"Columns", {REG_BINARY, "\x10\x20"}}, {"Log", Sz("C:\\old.log")}});
  SetRaw(SettingsKey + "\\Window", "Port", REG_DWORD, "\x01\0\0\0"s);
  EXPECT_EQ(SaveError(8514, true, "C:\\new.log"), "");
  EXPECT_EQ(ReadRaw(SettingsKey), (TRawValues{{"Columns", {REG_BINARY, "\x10\x20"}},
                                              {"Log", Sz("C:\\new.log")},
                                              {"Port", {REG_DWORD, "\x42\x21\0\0"s}},
                                              {"SaveLog", On}}));
  EXPECT_EQ(ReadRaw(SettingsKey + "\\Window"), (TRawValues{{"Port", {REG_DWORD, "\x01\0\0\0"s}}}));
}

// The settings key cannot be made (a lasting key below a volatile one is refused): loading
// keeps the defaults, saving fails at its first write and nothing is created.
TEST_F(SettingsStoreWinTest, KeyThatCannotBeCreated) {
  HKEY Volatile;
  ASSERT_EQ(::RegCreateKeyExA(Key, "Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &Volatile, nullptr),
            ERROR_SUCCESS);
  // Replaces the mapping made in SetUp, so the settings path now leads below the volatile key.
  MapCurrentUserTo(Volatile);
  const TLoaded Loaded = Load();
  EXPECT_EQ(Loaded.Error, "");
  EXPECT_EQ(Loaded.Port, 514);
  EXPECT_EQ(Loaded.LogFile, "");
  // A key that is not there reads as an empty path, not as an error.
  EXPECT_EQ(DialogPath(), "");
  EXPECT_EQ(SaveError(8514, true, "C:\\q.log"), "Failed to set data for 'Port'");
  ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  // Checked through the handle itself, with the mapping already lifted. An empty key shows that
  // not even the first part of the settings path was left behind.
  EXPECT_TRUE(IsEmptyKey(Volatile, ""));
  ::RegCloseKey(Volatile);
}

}  // namespace
