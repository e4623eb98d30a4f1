// Loading and saving the three settings through the real per-user store file.
#include <functional>
#include <vector>

#include "AsOrdinaryUser.h"
#include "RegLib.h"
#include "SettingsStore.h"
#include "SettingsStoreCalls.h"
#include "StoreFixture.h"

namespace {

// Tables of cases drive loading and saving against an actual store file, and most checks compare
// with literal file text, so a change of format shows up as well as a change of value. A test
// writes that text itself or lets SaveSettings write it, then reads it back through Load for the
// window's values and DialogPath for the dialog's path. The two can differ: a path saved with
// logging off reaches only the dialog. Later tests cover linked files, damaged text and folders
// that refuse writing, where a failed save has to leave the store as it was.
struct TLoadCase {
  const char* Name;
  std::optional<std::string> Values;  // the key's values in the store, or no store at all
  int32_t Port;
  std::string LogFile;
  std::string Error;
  std::optional<std::string> Dialog;  // what the settings dialog shows as the path
};

using SettingsStoreTest = StoreTest;

// Port is taken before SaveLog and Log, and loading stops at the first value it cannot read,
// keeping what it already has. With Port 0x2142 and a text SaveLog the window ends with port 8514,
// no log file and an error naming SaveLog. A text Port leaves 514 and also keeps the valid log
// path from being used.
TEST_F(SettingsStoreTest, LoadGivesPortAndLogFile) {
  // The two text ports fail differently: "80" with its ending zero takes three bytes and fits the
  // four of a number, "65535" takes six and does not. The last row's dword:1 shows that leading
  // zeros are not required.
  const std::vector<TLoadCase> Cases = {
      {"first run", std::nullopt, 514, "", "", ""},
      {"all three stored",
       "\"Port\"=dword:00002142\n\"SaveLog\"=dword:00000001\n\"Log\"=\"/var/log/q.log\"\n", 8514,
       "/var/log/q.log", "", "/var/log/q.log"},
      {"saving off keeps the path for the dialog",
       "\"SaveLog\"=dword:00000000\n\"Log\"=\"/var/log/q.log\"\n", 514, "", "", "/var/log/q.log"},
      {"saving on without a path", "\"SaveLog\"=dword:00000001\n", 514, "", "", ""},
      {"saving on with an empty path", "\"SaveLog\"=dword:00000001\n\"Log\"=\"\"\n", 514, "", "",
       ""},
      {"any non-zero SaveLog is on", "\"SaveLog\"=dword:00000007\n\"Log\"=\"/q.log\"\n", 514,
       "/q.log", "", "/q.log"},
      {"path without SaveLog", "\"Log\"=\"/q.log\"\n", 514, "", "", "/q.log"},
      {"any port is taken", "\"Port\"=dword:ffffffff\n", -1, "", "", ""},
      {"port stored as a short text",
       "\"Port\"=\"80\"\n\"SaveLog\"=dword:00000001\n\"Log\"=\"/q.log\"\n", 514, "",
       "Invalid data type for 'Port'", "/q.log"},
      {"port stored as a long text",
       "\"Port\"=\"65535\"\n\"SaveLog\"=dword:00000001\n\"Log\"=\"/q.log\"\n", 514, "",
       "Failed to get data for 'Port'", "/q.log"},
      {"SaveLog stored as text", "\"Port\"=dword:00002142\n\"SaveLog\"=\"1\"\n", 8514, "",
       "Invalid data type for 'SaveLog'", ""},
      {"path stored as a number", "\"SaveLog\"=dword:00000001\n\"Log\"=dword:00000001\n", 514, "",
       "Invalid data type for 'Log'", std::nullopt},
      {"path with a variable stays unexpanded",
       "\"SaveLog\"=dword:00000001\n\"Log\"=hex(2):25,48,4f,4d,45,25,2f,71,2e,6c,6f,67,00\n", 514,
       "%HOME%/q.log", "", "%HOME%/q.log"},
      {"path bytes kept as they are", "\"SaveLog\"=dword:1\n\"Log\"=\"/tmp/caf\xe9.log\"\n", 514,
       "/tmp/caf\xe9.log", "", "/tmp/caf\xe9.log"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Clears what the previous row left, so that a row without Values really starts with no store.
    Remove(Config);
    if (C.Values) WriteStore(KeyHeader + *C.Values);
    const TLoaded Loaded = Load();
    EXPECT_EQ(Loaded.Port, C.Port);
    EXPECT_EQ(Loaded.LogFile, C.LogFile);
    EXPECT_EQ(Loaded.Error, C.Error);
    // A Log of the wrong type has no text to compare, so its row holds nullopt and skips this. A
    // missing Log is different: it reads as an empty string and is checked.
    if (C.Dialog) {
      EXPECT_EQ(DialogPath(), *C.Dialog);
    }
    EXPECT_EQ(ReadStore(), KeyHeader + C.Values.value_or(""));  // created empty, else unchanged
  }
}

// LogPath is what gets saved, whatever SaveLog says; LogFile is what the window has after loading,
// empty when SaveLog is false.
struct TSaveCase {
  int32_t Port;
  bool SaveLog;
  std::string LogPath;
  std::string Values;  // the key's values in the store afterwards
  std::string LogFile;
};

TEST_F(SettingsStoreTest, SavedSettingsLoadBack) {
  // In the file, a backslash goes before each quote and backslash of the path. Port -1 is written
  // as ffffffff and has to come back as -1.
  const std::vector<TSaveCase> Cases = {
      {514, true, "/home/ann/syslog.log",
       "\"Port\"=dword:00000202\n\"SaveLog\"=dword:00000001\n\"Log\"=\"/home/ann/syslog.log\"\n",
       "/home/ann/syslog.log"},
      {-1, false, "C:\\Logs\\\"q\".log",
       "\"Port\"=dword:ffffffff\n\"SaveLog\"=dword:00000000\n\"Log\"=\"C:\\\\Logs\\\\\\\"q\\\"."
       "log\"\n",
       ""},
      {8514, true, "", "\"Port\"=dword:00002142\n\"SaveLog\"=dword:00000001\n\"Log\"=\"\"\n", ""},
  };
  // The store is not cleared between rows, so the second and third save over existing values; a
  // value appended instead of replaced would show as a duplicate line.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Values);
    SaveSettings(C.Port, C.SaveLog, C.LogPath);
    EXPECT_EQ(ReadStore(), KeyHeader + C.Values);  // saving again replaces the values in place
    const TLoaded Loaded = Load();
    EXPECT_EQ(Loaded.Error, "");
    EXPECT_EQ(Loaded.Port, C.Port);
    EXPECT_EQ(Loaded.LogFile, C.LogFile);
    EXPECT_EQ(DialogPath(), C.LogPath);
  }
}

// Log exists already and is replaced where it stands, while Port and SaveLog are new and go after
// the key's last value, before the blank line. The subkey's own Port must stay 1, so a search for
// a name has to end at the next key header.
TEST_F(SettingsStoreTest, SavingKeepsWhatTheProgramDoesNotOwn) {
  const std::string Before =
      "REGEDIT4\n\n; kept\n[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere]\n"
      "\"Columns\"=hex:10,20\n\"Log\"=\"/old.log\"\n\n"
      "[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere\\Window]\n\"Port\"=dword:00000001\n";
  WriteStore(Before);
  SaveSettings(8514, true, "/new.log");
  EXPECT_EQ(ReadStore(),
            "REGEDIT4\n\n; kept\n[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere]\n"
            "\"Columns\"=hex:10,20\n\"Log\"=\"/new.log\"\n\"Port\"=dword:00002142\n"
            "\"SaveLog\"=dword:00000001\n\n"
            "[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere\\Window]\n\"Port\"=dword:00000001\n");
}

struct TLinkCase {
  const char* Name;
  std::string Link;   // what the store file's link points to
  bool TargetExists;  // the managed copy exists before the save
};

// Users who keep their configuration in one managed folder link the store file into place:
// saving replaces the managed copy and leaves the link a link.
TEST_F(SettingsStoreTest, SavingWritesThroughALinkedStoreFile) {
  const fs::path Managed = Dir / "managed" / "Quillmere.reg";
  // The relative target counts from the folder holding the link, not from the working directory.
  const std::vector<TLinkCase> Cases = {
      {"absolute link", Managed.string(), true},
      {"relative link", "../../managed/Quillmere.reg", true},
      {"dangling link is created as its target", Managed.string(), false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Both folders are emptied first, because create_symlink fails when the store file's name is
    // already taken.
    fs::remove_all(Managed.parent_path());
    fs::remove_all(StoreFile().parent_path());
    fs::create_directories(Managed.parent_path());
    fs::create_directories(StoreFile().parent_path());
    if (C.TargetExists)
      std::ofstream(Managed, std::ios::binary) << KeyHeader << "\"Kept\"=dword:00000007\n";
    fs::create_symlink(C.Link, StoreFile());

    SaveSettings(8514, true, "/var/log/q.log");
    EXPECT_TRUE(fs::is_symlink(StoreFile()));
    // The link's text is compared too, so replacing a relative link by an absolute one to the same
    // file would fail here.
    EXPECT_EQ(fs::read_symlink(StoreFile()), C.Link);
    const std::string Values =
        "\"Port\"=dword:00002142\n\"SaveLog\"=dword:00000001\n\"Log\"=\"/var/log/q.log\"\n";
    EXPECT_EQ(ReadBytes(Managed),
              KeyHeader + (C.TargetExists ? "\"Kept\"=dword:00000007\n" : "") + Values);
    EXPECT_EQ(Load().Port, 8514);
    // No temporary file with this suffix may remain beside the managed copy.
    EXPECT_FALSE(fs::exists(Managed.string() + ".tmp"));
  }
}

TEST_F(SettingsStoreTest, CorruptStoreFailsLoadAndSaveAndStaysAsItIs) {
  // The Port line is valid and only the Log line after it is broken, yet the window keeps 514:
  // nothing is taken from a file that does not parse as a whole.
  const std::string Corrupt = KeyHeader + "\"Port\"=dword:00000202\n\"Log\"=\"unterminated\n";
  WriteStore(Corrupt);
  const std::string Expected =
      "Cannot read the settings file '" + StoreFile().string() + "', line 5: ";
  const TLoaded Loaded = Load();
  EXPECT_EQ(Loaded.Error.substr(0, Expected.size()), Expected);
  EXPECT_EQ(Loaded.Port, 514);
  // Saving has to read the file first and gives the same error, instead of overwriting text it
  // could not understand.
  EXPECT_EQ(SaveError(8514, true, "/q.log").substr(0, Expected.size()), Expected);
  EXPECT_EQ(ReadStore(), Corrupt);
}

struct TUnwritableCase {
  const char* Name;
  std::function<void(StoreTest&)> Prepare;
  int32_t LoadedPort;  // what is stored and still readable, or 514
};

class UnwritableStoreTest : public StoreTest {
 protected:
  // Loading falls back to the defaults (or reads what is there); saving fails at its first
  // write and changes nothing.
  void ExpectSavingFails(const std::vector<TUnwritableCase>& Cases) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(C.Name);
      Remove(Config);
      C.Prepare(*this);
      // Taken before loading, so the last check covers both the load and the failed save.
      const std::string Before = ReadStore();
      const TLoaded Loaded = Load();
      EXPECT_EQ(Loaded.Error, "");
      EXPECT_EQ(Loaded.Port, C.LoadedPort);
      EXPECT_EQ(Loaded.LogFile, "");
      // Port is the first value written; failing there means that SaveLog and Log are never stored
      // without it.
      EXPECT_EQ(SaveError(8514, true, "/q.log"), "Failed to set data for 'Port'");
      EXPECT_EQ(ReadStore(), Before);
    }
  }
};

TEST_F(UnwritableStoreTest, SavingFailsAndLoadingFallsBack) {
  // /proc refuses new folders even to root, so this test needs no check of the user. A row added
  // after the second would still run with the changed XDG_CONFIG_HOME unless it set the variable
  // back.
  ExpectSavingFails({
      {"a file where the settings folder should be",
       [](StoreTest& T) { std::ofstream(T.Config) << "not a folder"; }, 514},
      {"a folder that cannot be created",
       [](StoreTest&) { ::setenv("XDG_CONFIG_HOME", "/proc/self/quillmere-test", 1); }, 514},
  });
}

TEST_F(UnwritableStoreTest, ReadOnlyFolders) {
  const std::vector<TUnwritableCase> Cases = {
      {"read-only settings folder, nothing stored",
       [](StoreTest& T) {
         fs::create_directories(T.Config);
         fs::permissions(T.Config, fs::perms::owner_read | fs::perms::owner_exec);
       },
       514},
      {"read-only key folder with a stored port",
       [](StoreTest& T) {
         T.WriteStore(KeyHeader + "\"Port\"=dword:00000050\n");
         fs::permissions(T.StoreFile().parent_path(),
                         fs::perms::owner_read | fs::perms::owner_exec);
       },
       80},
  };
  // Root passes file modes: the cases run as an ordinary user.
  RunAsOrdinaryUser([&] { ExpectSavingFails(Cases); }, {Dir});
}

}  // namespace
