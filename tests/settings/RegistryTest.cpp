// TRegistry over the per-user store file: the type rules and error texts, the file format
// with every value type, edits that keep the rest of the file, corrupt files, and writers
// in several processes at once.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "RegFileFormat.h"
#include "RegLib.h"
#include "RegistryBackend.h"
#include "RegistryReads.h"
#include "StoreFixture.h"

namespace {

// Checks the registry classes against the bytes of a store file. In the table tests WriteStore
// lays down a text, a fresh TRegistry opens the key, and the result is compared through Read or
// Outcome while ReadStore shows what became of the file. One test uses the backend directly,
// because it needs types that TRegistry does not write. Others spoil or delete the file between
// opening and writing, and the last forks several writers onto one store. KeyHeader is the text of
// a file that has the key but no values yet.
const std::string KeyPath = "Software\\Morvant\\Quillmere";

// Lines goes straight after KeyHeader, so each value needs its own line end. Expected has the form
// Read returns.
struct TReadCase {
  const char* Name;
  std::string Lines;  // the key's values in the store file
  TRead What;         // applied to the value "V"
  std::string Expected;
};

using RegistryTest = StoreTest;

// An integer read fails in two ways, depending on the size of the data. Up to four bytes fit and
// then the type or length is wrong: "80" with its NUL is 3 bytes, "abc" is 4, and both give
// "Invalid data type". Anything longer gives "Failed to get data", as does a missing value:
// "65535" is 6 bytes, a qword 8. A string read stops at the first NUL, and a value without data
// reads as "" whatever its type.
TEST_F(RegistryTest, ReadsFollowTheValueTypes) {
  const std::vector<TReadCase> Cases = {
      {"dword", "\"V\"=dword:00000202\n", TRead::Integer, "514"},
      {"dword is signed", "\"V\"=dword:ffffffff\n", TRead::Integer, "-1"},
      {"names ignore case", "\"v\"=dword:00000005\n", TRead::Integer, "5"},
      {"the last of two counts", "\"V\"=dword:1\n\"V\"=dword:2\n", TRead::Integer, "2"},
      {"bool non-zero", "\"V\"=dword:00000007\n", TRead::Bool, "true"},
      {"bool zero", "\"V\"=dword:00000000\n", TRead::Bool, "false"},
      {"short text as integer", "\"V\"=\"80\"\n", TRead::Integer,
       "error: Invalid data type for 'V'"},
      {"4-byte text as integer", "\"V\"=\"abc\"\n", TRead::Integer,
       "error: Invalid data type for 'V'"},
      {"long text as integer", "\"V\"=\"65535\"\n", TRead::Integer,
       "error: Failed to get data for 'V'"},
      {"text as bool", "\"V\"=\"1\"\n", TRead::Bool, "error: Invalid data type for 'V'"},
      {"4 binary bytes as integer", "\"V\"=hex:02,02,00,00\n", TRead::Integer,
       "error: Invalid data type for 'V'"},
      {"short dword", "\"V\"=hex(4):02,02\n", TRead::Integer, "error: Invalid data type for 'V'"},
      {"long dword", "\"V\"=hex(4):02,02,00,00,00\n", TRead::Integer,
       "error: Failed to get data for 'V'"},
      {"qword as integer", "\"V\"=hex(b):01,00,00,00,00,00,00,00\n", TRead::Integer,
       "error: Failed to get data for 'V'"},
      {"missing integer", "\"W\"=dword:1\n", TRead::Integer, "error: Failed to get data for 'V'"},
      {"string with escapes", "\"V\"=\"C:\\\\Logs\\\\\\\"x\\\".log\"\n", TRead::String,
       "C:\\Logs\\\"x\".log"},
      {"8-bit bytes unchanged", "\"V\"=\"caf\xe9 \xff\"\n", TRead::String, "caf\xe9 \xff"},
      {"expand string unexpanded", "\"V\"=hex(2):25,48,4f,4d,45,25,2f,71,00\n", TRead::String,
       "%HOME%/q"},
      {"string of one NUL", "\"V\"=\"\"\n", TRead::String, ""},
      {"string without data", "\"V\"=hex(1):\n", TRead::String, ""},
      {"any type without data", "\"V\"=hex:\n", TRead::String, ""},
      {"string ends at its first NUL", "\"V\"=hex(1):61,00,62,00\n", TRead::String, "a"},
      {"string without NUL", "\"V\"=hex(1):61,62\n", TRead::String, "ab"},
      {"dword as string", "\"V\"=dword:00000001\n", TRead::String,
       "error: Invalid data type for 'V'"},
      {"binary as string", "\"V\"=hex:61,00\n", TRead::String, "error: Invalid data type for 'V'"},
      {"missing string", "", TRead::String, "error: Failed to get data for 'V'"},
      {"any value exists", "\"V\"=hex(b):01,00,00,00,00,00,00,00\n", TRead::Exists, "true"},
      {"empty value exists", "\"V\"=hex:\n", TRead::Exists, "true"},
      {"missing value", "\"W\"=dword:1\n", TRead::Exists, "false"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteStore(KeyHeader + C.Lines);
    TRegistry Registry;
    // The key is already in the file, so permission to create it must add nothing; the comparison
    // of the file below covers the opening as well as the read.
    ASSERT_TRUE(Registry.OpenKey(SettingsKeyPath, true));
    EXPECT_EQ(Read(Registry, C.What, "V"), C.Expected);
    EXPECT_EQ(ReadStore(), KeyHeader + C.Lines);  // reading never changes the file
  }
}

// The subkey before the key and the other key after it are traps. Reading 1 for "Port" would mean
// that a longer key path was taken for ours, and "not ours" that the search ran past the next key
// line.
TEST_F(RegistryTest, ReadsFilesAsTheRegistryEditorWritesThem) {
  WriteStore(
      "REGEDIT4\r\n"
      "\r\n"
      "; exported by hand\r\n"
      "[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere\\Sub]\r\n"
      "\"Port\"=dword:00000001\r\n"
      "\r\n"
      "[hkey_current_user\\software\\morvant\\QUILLMERE]\r\n"
      "  \"Port\" = dword:00001F90\r\n"
      "@=\"default\"\r\n"
      "\"Log\"=hex(2):2f,76,61,72,2f,6c,6f,67,2f,73,79,73,6c,6f,67,2d,71,75,69,6c,6c,6d,\\\r\n"
      "  65,72,65,2e,6c,6f,67,00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
      "\"Log\"=\"not ours\"\r\n");
  TRegistry Registry;
  ASSERT_TRUE(Registry.OpenKey(SettingsKeyPath, true));
  // 0x1F90 is 4096 + 3840 + 144 = 8080; the line is indented and has spaces around its equals
  // sign.
  EXPECT_EQ(Read(Registry, TRead::Integer, "Port"), "8080");
  // The value continues after a backslash and CR LF, and the indent of the second line is no part
  // of the data.
  EXPECT_EQ(Read(Registry, TRead::String, "Log"), "/var/log/syslog-quillmere.log");
  // The empty name stands for the key's unnamed value, which the file writes as @.
  EXPECT_EQ(Read(Registry, TRead::String, ""), "default");
}

// Data is the exact bytes, with the NUL where there is one. An empty Line leaves the spelling in
// the file unchecked.
struct TTypeCase {
  std::string Name;
  uint32_t Type;
  std::string Data;
  std::string Line;  // how the file shows it
};

// The short spellings are used only where they lose nothing. Four bytes of a dword become dword:,
// lowest byte first, so 02 02 00 00 is 00000202, while two bytes stay hex(4):01,02. Text is quoted
// only when it ends in its one NUL and has no line break; otherwise it is written as hex(1), or
// reading it back would give other bytes.
TEST_F(RegistryTest, EveryTypeSurvivesTheFile) {
  using namespace std::string_literals;
  // Each byte value once. As hex that is 256 * 2 digits and 255 commas, 767 characters, so the
  // value needs at least ten lines of 80.
  std::string AllBytes;
  for (int B = 0; B < 256; ++B) AllBytes += static_cast<char>(B);
  const std::vector<TTypeCase> Cases = {
      {"Dword", RegType::Dword, "\x02\x02\0\0"s, "\"Dword\"=dword:00000202\n"},
      {"Negative", RegType::Dword, "\xff\xff\xff\xff", "\"Negative\"=dword:ffffffff\n"},
      {"ShortDword", RegType::Dword, "\x01\x02", "\"ShortDword\"=hex(4):01,02\n"},
      {"Sz", RegType::Sz, "C:\\Logs\\\"a\".log\0"s, "\"Sz\"=\"C:\\\\Logs\\\\\\\"a\\\".log\"\n"},
      {"EightBit", RegType::Sz, "caf\xe9\xff\0"s, "\"EightBit\"=\"caf\xe9\xff\"\n"},
      {"JustNul", RegType::Sz, "\0"s, "\"JustNul\"=\"\"\n"},
      {"NoData", RegType::Sz, "", "\"NoData\"=hex(1):\n"},
      {"NoNul", RegType::Sz, "ab", "\"NoNul\"=hex(1):61,62\n"},
      {"InnerNul", RegType::Sz, "a\0b\0"s, "\"InnerNul\"=hex(1):61,00,62,00\n"},
      {"LineBreaks", RegType::Sz, "a\r\nb\0"s, "\"LineBreaks\"=hex(1):61,0d,0a,62,00\n"},
      {"Expand", RegType::ExpandSz, "%HOME%\0"s, "\"Expand\"=hex(2):25,48,4f,4d,45,25,00\n"},
      {"Binary", RegType::Binary, "\x01\xfe", "\"Binary\"=hex:01,fe\n"},
      {"EmptyBinary", RegType::Binary, "", "\"EmptyBinary\"=hex:\n"},
      {"Qword", 0xb, "\x01\0\0\0\0\0\0\x80"s, "\"Qword\"=hex(b):01,00,00,00,00,00,00,80\n"},
      {"NoneType", RegType::None, "\x05", "\"NoneType\"=hex(0):05\n"},
      {"HighType", 0x12345678, "", "\"HighType\"=hex(12345678):\n"},
      {"All\\\"Bytes\"", RegType::Binary, AllBytes, ""},  // wrapped over lines
      {"", RegType::Sz, "unnamed\0"s, "@=\"unnamed\"\n"},
  };
  {
    // The block ends this key object's life before the file is read, so the values compared below
    // come through a newly opened key.
    const auto Key = OpenRegistryBackend(TRootKey::CurrentUser, KeyPath, true);
    ASSERT_TRUE(Key);
    for (const auto& C : Cases) ASSERT_TRUE(Key->SetValue(C.Name, C.Type, C.Data)) << C.Name;
  }
  const std::string Text = ReadStore();
  // Opened without permission to create: the key must be there from the writes above.
  const auto Key = OpenRegistryBackend(TRootKey::CurrentUser, KeyPath, false);
  ASSERT_TRUE(Key);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Value = Key->QueryValue(C.Name);
    ASSERT_TRUE(Value.has_value());
    EXPECT_EQ(Value->Type, C.Type);
    // Compared with the NUL included, so "ab" with and without one are different values here.
    EXPECT_EQ(Value->Data, C.Data);
    if (!C.Line.empty()) {
      // The line break in front ties the match to the start of a line, and the one that ends Line
      // to its end.
      EXPECT_NE(Text.find("\n" + C.Line), std::string::npos) << Text;
    }
  }
  // Long hex data is wrapped into lines of at most 80 characters.
  for (size_t Begin = 0, End; (End = Text.find('\n', Begin)) != std::string::npos; Begin = End + 1)
    EXPECT_LE(End - Begin, 80u);
}

// Both texts are the whole file, so blank lines, comments and the kind of line end count too.
struct TEditCase {
  const char* Name;
  std::string Before;
  std::string After;  // after writing "Port" = 8514
};

// A new value goes directly after the key's last one, before the blank line that parts it from the
// next key. When a name occurs twice the last one is replaced, because reads take the last:
// changing the first would leave the new number hidden behind the old.
TEST_F(RegistryTest, WritingChangesOnlyTheValueWritten) {
  // This key has a "Port" of its own, which must keep its 1.
  const std::string Foreign = "[HKEY_CURRENT_USER\\Software\\Other]\n\"Port\"=dword:00000001\n";
  const std::string Ours = "[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere]\n";
  // 8514 is 0x2142: 8192 + 256 + 64 + 2.
  const std::string NewPort = "\"Port\"=dword:00002142\n";
  const std::vector<TEditCase> Cases = {
      {"replaced in place, CR LF and comments kept",
       "REGEDIT4\r\n\r\n; mine\r\n[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere]\r\n"
       "\"Port\"=dword:00000202\r\n\"Other\"=hex(7):61,00,00,00\r\n\r\n"
       "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"Port\"=dword:1\r\n",
       "REGEDIT4\r\n\r\n; mine\r\n[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere]\r\n"
       "\"Port\"=dword:00002142\r\n\"Other\"=hex(7):61,00,00,00\r\n\r\n"
       "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"Port\"=dword:1\r\n"},
      {"added after the key's last value", "REGEDIT4\n\n" + Ours + "\"Log\"=\"x\"\n\n" + Foreign,
       "REGEDIT4\n\n" + Ours + "\"Log\"=\"x\"\n" + NewPort + "\n" + Foreign},
      {"added to an empty key", KeyHeader, KeyHeader + NewPort},
      {"key added when the file has only others", "REGEDIT4\n\n" + Foreign,
       "REGEDIT4\n\n" + Foreign + "\n" + Ours + NewPort},
      {"last line without line end", KeyHeader + "\"Log\"=\"x\"",
       KeyHeader + "\"Log\"=\"x\"\n" + NewPort},
      {"wrapped value replaced whole",
       KeyHeader + "\"Port\"=hex(4):02,\\\n  02,00,00\n\"Log\"=\"x\"\n",
       KeyHeader + NewPort + "\"Log\"=\"x\"\n"},
      {"the last of two replaced", KeyHeader + "\"Port\"=dword:1\n\"port\"=dword:2\n",
       KeyHeader + "\"Port\"=dword:1\n" + NewPort},
      {"empty file", "", KeyHeader + NewPort},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteStore(C.Before);
    TRegistry Registry;
    ASSERT_TRUE(Registry.OpenKey(SettingsKeyPath, true));
    Registry.WriteInteger("Port", 8514);
    EXPECT_EQ(ReadStore(), C.After);
    // Read through the object that wrote, so it must not answer from a state older than its own
    // write.
    EXPECT_EQ(Read(Registry, TRead::Integer, "Port"), "8514");
  }
}

TEST_F(RegistryTest, FirstOpenCreatesAnEmptyKeyFile) {
  TRegistry Registry;
  ASSERT_TRUE(Registry.OpenKey(SettingsKeyPath, true));
  // Opening alone has to write the file; no value has been set yet.
  EXPECT_EQ(ReadStore(), KeyHeader);
  // The mask drops the set-ID and sticky bits, which a new directory can inherit from its parent.
  // What remains must be access for the owner alone.
  EXPECT_EQ(fs::status(StoreFile().parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
}

TEST_F(RegistryTest, KeysThatCannotBeOpened) {
  TRegistry Registry;
  EXPECT_FALSE(Registry.OpenKey(SettingsKeyPath, false));  // missing, not created
  EXPECT_FALSE(fs::exists(Config));
  // Refused although creating is allowed: Software with nothing below it, a path outside Software,
  // a "..", an empty part between two backslashes, a slash and a line break. The refusal is a
  // false result; an exception would fail the test.
  for (const char* Key : {"\\Software", "\\Other\\Key", "\\Software\\..\\x", "\\Software\\a\\\\b",
                          "\\Software\\a/b", "\\Software\\a\nb"})
    EXPECT_FALSE(Registry.OpenKey(Key, true)) << Key;
  // The refused paths must not leave even a directory behind.
  EXPECT_FALSE(fs::exists(Config));
  // With no key open nothing is found and nothing can be written.
  EXPECT_EQ(Read(Registry, TRead::Exists, "Port"), "false");
  // Without a key the existence check answers false, but a read throws, just as it does for a
  // missing value.
  EXPECT_EQ(Read(Registry, TRead::Integer, "Port"), "error: Failed to get data for 'Port'");
  // The lambda returns "written" only if the write comes back normally, so a write that fails
  // silently shows up as a mismatch.
  EXPECT_EQ(Outcome([&] {
              Registry.WriteInteger("Port", 1);
              return "written";
            }),
            "error: Failed to set data for 'Port'");
}

TEST_F(RegistryTest, RelativePathsStartAtTheOpenKey) {
  WriteStore(KeyHeader + "\"Port\"=dword:00000007\n");
  TRegistry Registry;
  // This parent has no line of its own in the file, only the key below it has one.
  ASSERT_TRUE(Registry.OpenKey("\\Software\\Morvant", true));
  // No leading backslash, so the name is looked up below the open key. Creating is not allowed, so
  // success means the existing key was found.
  ASSERT_TRUE(Registry.OpenKey("Quillmere", false));
  EXPECT_EQ(Read(Registry, TRead::Integer, "Port"), "7");
  Registry.CloseKey();
  // The file still holds the value; it is out of reach only because no key is open.
  EXPECT_EQ(Read(Registry, TRead::Exists, "Port"), "false");
}

// Line counts from 1. KeyHeader takes three lines, so the first line after it is 4.
struct TCorruptCase {
  const char* Name;
  std::string Text;
  int Line;
};

TEST_F(RegistryTest, CorruptFilesAreReportedAndNeverWritten) {
  const std::vector<TCorruptCase> Cases = {
      {"another header", "Windows Registry Editor Version 5.00\n\n", 1},
      {"not a value", KeyHeader + "Port=5\n", 4},
      {"value before any key", "REGEDIT4\n\n\"Port\"=dword:1\n", 3},
      {"string without end", KeyHeader + "\"Log\"=\"abc\n", 4},
      {"unknown escape", KeyHeader + "\"Log\"=\"a\\nb\"\n", 4},
      {"text after a string", KeyHeader + "\"Log\"=\"a\" b\n", 4},
      {"dword not hex", KeyHeader + "\"Port\"=dword:xyz\n", 4},
      {"dword too long", KeyHeader + "\"Port\"=dword:123456789\n", 4},
      {"bad hex byte", KeyHeader + "\"B\"=hex:01,2g\n", 4},
      {"bad hex type", KeyHeader + "\"B\"=hex(zz):01\n", 4},
      {"hex continued past the end", KeyHeader + "\"B\"=hex:01,\\\n", 4},
      {"deleting a value", KeyHeader + "\"Port\"=-\n", 4},
      {"key line without end", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\n", 3},
      {"counted after wrapped lines", KeyHeader + "\"B\"=hex:01,\\\r\n  02\n\"X\"=bogus\n", 6},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteStore(C.Text);
    TRegistry Registry;
    // A corrupt file must throw. A plain false would read like a missing key and yield "not open"
    // here.
    const std::string Error =
        Outcome([&] { return Registry.OpenKey(SettingsKeyPath, true) ? "open" : "not open"; });
    const std::string Expected = "error: Cannot read the settings file '" + StoreFile().string() +
                                 "', line " + std::to_string(C.Line) + ": ";
    // Only the beginning is compared, which leaves the wording of the reason free to change.
    EXPECT_EQ(Error.substr(0, Expected.size()), Expected);
    EXPECT_GT(Error.size(), Expected.size());  // and says what is wrong
    // Creating was allowed, yet the corrupt text must stay for its owner to repair.
    EXPECT_EQ(ReadStore(), C.Text);
  }
}

// The text was good when the key was opened, so the write has to look at the file again to notice
// the damage. It then fails with the usual write error, without the file name and line that
// opening reports.
TEST_F(RegistryTest, FileSpoiledAfterOpeningIsNotOverwritten) {
  WriteStore(KeyHeader + "\"Port\"=dword:00000202\n");
  TRegistry Registry;
  ASSERT_TRUE(Registry.OpenKey(SettingsKeyPath, true));
  const std::string Spoiled = KeyHeader + "\"Port\"=dword:0000020\x01\n";
  WriteStore(Spoiled);
  EXPECT_EQ(Outcome([&] {
              Registry.WriteInteger("Port", 1);
              return "written";
            }),
            "error: Failed to set data for 'Port'");
  EXPECT_EQ(ReadStore(), Spoiled);
}

// A line break in text data can be written as hex, but a name has no such spelling, so the write
// is refused.
TEST_F(RegistryTest, NamesThatWouldBreakTheirLineAreRefused) {
  TRegistry Registry;
  ASSERT_TRUE(Registry.OpenKey(SettingsKeyPath, true));
  EXPECT_EQ(Outcome([&] {
              Registry.WriteString("Two\nLines", "x");
              return "written";
            }),
            "error: Failed to set data for 'Two\nLines'");
  // Only what opening wrote is there; the refused write left no partial line.
  EXPECT_EQ(ReadStore(), KeyHeader);
}

// "Log" must not come back: a write starts from the file as it is now, not from what was there at
// opening, and supplies the header and key line again.
TEST_F(RegistryTest, FileDeletedAfterOpeningIsWrittenAgain) {
  WriteStore(KeyHeader + "\"Log\"=\"x\"\n");
  TRegistry Registry;
  ASSERT_TRUE(Registry.OpenKey(SettingsKeyPath, true));
  fs::remove(StoreFile());
  Registry.WriteInteger("Port", 8514);
  EXPECT_EQ(ReadStore(), KeyHeader + "\"Port\"=dword:00002142\n");
}

// Several processes change the store at once while this one reads it. Each writer keeps
// its own values; with the lock none of their updates is lost, and with the atomic
// replacement a reader never sees half a file. Also when the store file is a link to a
// managed copy elsewhere, and when two store files (two accounts, two configuration homes)
// are links to one managed copy: they must take one lock.
enum class TStoreLayout { Plain, Linked, TwoLinks };

// The layout is the parameter, so the test body runs once for each layout with a fresh fixture.
class ConcurrentStoreTest : public StoreTest, public ::testing::WithParamInterface<TStoreLayout> {};

// Each writer updates a counter and adds one marker per round under names no other writer uses,
// and all of them overwrite "Log". The parent reads until the last child has ended, then counts
// what survived.
TEST_P(ConcurrentStoreTest, ConcurrentWritersLoseNothing) {
  const TStoreLayout Layout = GetParam();
  const fs::path Managed = Dir / "managed" / "Quillmere.reg";
  const fs::path OtherConfig = Dir / "other-config";
  // Only the directory of the managed copy is made, so the links point at nothing at first and the
  // first write has to create the file through one of them.
  if (Layout != TStoreLayout::Plain) {
    fs::create_directories(Managed.parent_path());
    for (const fs::path& Home : {Config, OtherConfig}) {
      fs::create_directories(Home / "Morvant");
      fs::create_symlink(Managed, Home / "Morvant" / "Quillmere.reg");
    }
  }
  constexpr int Writers = 3;
  constexpr int Rounds = 60;
  std::vector<pid_t> Children;
  for (int W = 0; W < Writers; ++W) {
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    // The child must end in _exit: returning would run the rest of the test a second time in the
    // copied process. Test failures recorded here would not reach the parent either, so the
    // outcome travels as an exit status.
    if (Child == 0) {
      // With three writers only writer 1 takes the other home; 0 and 2 share the first. The
      // variable changes in this child alone.
      if (Layout == TStoreLayout::TwoLinks && W % 2 == 1)
        ::setenv("XDG_CONFIG_HOME", OtherConfig.c_str(), 1);
      // 1 stands for a refused open, 2 for an exception.
      int Status = 0;
      try {
        for (int Round = 0; Round < Rounds; ++Round) {
          TRegistry Registry;
          if (!Registry.OpenKey(SettingsKeyPath, true)) Status = 1;
          Registry.WriteInteger("Writer" + std::to_string(W), Round);
          Registry.WriteInteger("Writer" + std::to_string(W) + "Round" + std::to_string(Round), 1);
          // The length grows from 100 to 159, so the size of the file keeps changing under the
          // reader.
          Registry.WriteString("Log", std::string(100 + Round, static_cast<char>('a' + W)));
        }
      } catch (...) {
        Status = 2;
      }
      ::_exit(Status);
    }
    Children.push_back(Child);
  }
  int Reads = 0;
  bool AllOpened = true;
  for (int Running = Writers; Running > 0;) {
    try {
      TRegistry Registry;
      // The call stands first on purpose: after one failure, the reverse order would skip every
      // later open.
      AllOpened = Registry.OpenKey(SettingsKeyPath, true) && AllOpened;
      // "Log" may not be written yet, but nobody deletes it, so once seen it must be readable even
      // if a writer comes in between.
      if (Registry.ValueExists("Log")) Registry.ReadString("Log");
      ++Reads;
    } catch (const ERegistryException& E) {
      ADD_FAILURE() << E.what();
    }
    int Status = 0;
    // WNOHANG keeps the parent reading while writers run; the loop collects all that ended since
    // the last pass.
    while (::waitpid(-1, &Status, WNOHANG) > 0) {
      EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
      --Running;
    }
  }
  EXPECT_TRUE(AllOpened);
  // Stays 0 if each read threw, in which case the reader proved nothing.
  EXPECT_GT(Reads, 0);
  TRegistry Registry;
  ASSERT_TRUE(Registry.OpenKey(SettingsKeyPath, false));
  int RoundsKept = 0;
  for (int W = 0; W < Writers; ++W) {
    EXPECT_EQ(Read(Registry, TRead::Integer, "Writer" + std::to_string(W)),
              std::to_string(Rounds - 1));
    for (int Round = 0; Round < Rounds; ++Round)
      RoundsKept += Registry.ValueExists("Writer" + std::to_string(W) + "Round" + std::to_string(Round));
  }
  // 3 * 60 = 180 markers. A writer that replaced the file from an outdated copy would drop
  // another's marker for good, whereas a lost counter would be hidden by the next round.
  EXPECT_EQ(RoundsKept, Writers * Rounds);
  // Whoever wrote last was in its round 59, so the length is 159 for any order of the writers.
  EXPECT_EQ(Read(Registry, TRead::String, "Log").size(), 100u + Rounds - 1);
  EXPECT_FALSE(fs::exists(StoreFile().string() + ".tmp"));
  if (Layout != TStoreLayout::Plain) {
    // Replacing the file must hit the managed copy; renaming over the link would turn it into a
    // file of its own and part the two homes.
    EXPECT_TRUE(fs::is_symlink(StoreFile()));
    EXPECT_TRUE(fs::is_symlink(OtherConfig / "Morvant" / "Quillmere.reg"));
    EXPECT_FALSE(fs::exists(Managed.string() + ".tmp"));
  }
}

INSTANTIATE_TEST_SUITE_P(Store, ConcurrentStoreTest,
                         ::testing::Values(TStoreLayout::Plain, TStoreLayout::Linked,
                                           TStoreLayout::TwoLinks),
                         [](const auto& Info) {
                           // The result becomes the end of the test's name in place of an index,
                           // so it may hold only letters, digits and underscores.
                           switch (Info.param) {
                             case TStoreLayout::Plain: return "Plain";
                             case TStoreLayout::Linked: return "Linked";
                             // A further layout needs its own case, since names within the suite
                             // must be unique.
                             default: return "TwoLinks";
                           }
                         });

}  // namespace
