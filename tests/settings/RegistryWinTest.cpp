// TRegistry over the real Windows registry, in a test key of its own: the type rules and
// error texts for values that another program stored, what the writes store, and keys that
// cannot be opened.
#include <functional>
#include <vector>

#include "RegLib.h"
#include "RegistryReads.h"
#include "RegistryWinFixture.h"

namespace {

using namespace std::string_literals;

// Checks TRegistry on real keys from the other side: SetRaw and ReadRaw reach the same values
// without it, so an error shared by its reads and writes cannot cancel itself out. The read table
// stores raw bytes and compares the key before and after; the write table starts from a text value
// and a neighbour and compares the whole key. Every table case rebuilds the subkey "Case", so no
// row depends on the one before. All keys lie below the fixture's test key, which TearDown
// removes.
struct TReadCase {
  const char* Name;
  const char* Stored;  // the value's name as stored; "" for none stored
  DWORD Type;
  std::string Data;
  TRead What;  // applied to the value "V"
  std::string Expected;
};

// As in the store file tests, size decides which error an integer read gives: up to 4 bytes of a
// wrong type or length are "Invalid data type", more are "Failed to get data".
TEST_F(RegistryWinTest, ReadsFollowTheValueTypes) {
  // 3 + 5000 + 4 = 5007 characters, 5008 bytes with the NUL, to show that a read is not cut off at
  // a smaller buffer.
  const std::string LongPath = "C:\\" + std::string(5000, 'p') + ".log";
  // Data with a NUL inside needs the s suffix. Without it "\x02\x02\0\0" would end at its first
  // NUL and become the two bytes of the short dword row.
  const std::vector<TReadCase> Cases = {
      {"dword", "V", REG_DWORD, "\x02\x02\0\0"s, TRead::Integer, "514"},
      {"dword is signed", "V", REG_DWORD, "\xff\xff\xff\xff", TRead::Integer, "-1"},
      {"names ignore case", "v", REG_DWORD, "\x05\0\0\0"s, TRead::Integer, "5"},
      {"bool non-zero", "V", REG_DWORD, "\x07\0\0\0"s, TRead::Bool, "true"},
      {"bool zero", "V", REG_DWORD, "\0\0\0\0"s, TRead::Bool, "false"},
      {"short text as integer", "V", REG_SZ, "80\0"s, TRead::Integer,
       "error: Invalid data type for 'V'"},
      {"4-byte text as integer", "V", REG_SZ, "abc\0"s, TRead::Integer,
       "error: Invalid data type for 'V'"},
      {"long text as integer", "V", REG_SZ, "65535\0"s, TRead::Integer,
       "error: Failed to get data for 'V'"},
      {"text as bool", "V", REG_SZ, "1\0"s, TRead::Bool, "error: Invalid data type for 'V'"},
      {"4 binary bytes as integer", "V", REG_BINARY, "\x02\x02\0\0"s, TRead::Integer,
       "error: Invalid data type for 'V'"},
      {"short dword", "V", REG_DWORD, "\x02\x02", TRead::Integer,
       "error: Invalid data type for 'V'"},
      {"long dword", "V", REG_DWORD, "\x02\x02\0\0\0"s, TRead::Integer,
       "error: Failed to get data for 'V'"},
      {"qword as integer", "V", REG_QWORD, "\x01\0\0\0\0\0\0\0"s, TRead::Integer,
       "error: Failed to get data for 'V'"},
      {"missing integer", "", REG_NONE, "", TRead::Integer, "error: Failed to get data for 'V'"},
      {"string", "V", REG_SZ, "C:\\Logs\\\"x\".log\0"s, TRead::String, "C:\\Logs\\\"x\".log"},
      {"long string read whole", "V", REG_SZ, LongPath + '\0', TRead::String, LongPath},
      {"expand string unexpanded", "V", REG_EXPAND_SZ, "%USERPROFILE%\\q\0"s, TRead::String,
       "%USERPROFILE%\\q"},
      {"string of one NUL", "V", REG_SZ, "\0"s, TRead::String, ""},
      {"string without data", "V", REG_SZ, "", TRead::String, ""},
      {"any type without data", "V", REG_BINARY, "", TRead::String, ""},
      {"string ends at its first NUL", "V", REG_SZ, "a\0b\0"s, TRead::String, "a"},
      {"string without NUL", "V", REG_SZ, "ab", TRead::String, "ab"},
      {"dword as string", "V", REG_DWORD, "\x01\0\0\0"s, TRead::String,
       "error: Invalid data type for 'V'"},
      {"binary as string", "V", REG_BINARY, "a\0"s, TRead::String,
       "error: Invalid data type for 'V'"},
      {"multi-string as string", "V", REG_MULTI_SZ, "a\0b\0\0"s, TRead::String,
       "error: Invalid data type for 'V'"},
      {"missing string", "", REG_NONE, "", TRead::String, "error: Failed to get data for 'V'"},
      {"any value exists", "V", REG_QWORD, "\x01\0\0\0\0\0\0\0"s, TRead::Exists, "true"},
      {"empty value exists", "V", REG_BINARY, "", TRead::Exists, "true"},
      {"missing value", "", REG_NONE, "", TRead::Exists, "false"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ::RegDeleteTreeA(Key, "Case");
    SetRaw("Case", "W", REG_DWORD, "\x01\0\0\0"s);  // a neighbour, so the key is never empty
    // An empty name must be skipped here: the registry would take it for the key's unnamed value
    // and store one.
    if (*C.Stored) SetRaw("Case", C.Stored, C.Type, C.Data);
    const auto Before = ReadRaw("Case");
    TRegistry Registry;
    // SetRaw has made the key, so it opens without permission to create.
    ASSERT_TRUE(Registry.OpenKey(FromRoot("Case"), false));
    EXPECT_EQ(Read(Registry, C.What, "V"), C.Expected);
    EXPECT_EQ(ReadRaw("Case"), Before);  // reading never changes the key
  }
}

// Text is UTF-8 inside the program and UTF-16 in the registry, so a path in any script
// survives, whatever the ANSI code page; what an ANSI program stored reads as its characters.
TEST_F(RegistryWinTest, TextInAnyScriptIsStoredAsItsCharacters) {
  // Both literals spell the same path: U+00E9 becomes two bytes in UTF-8, as does each Cyrillic
  // letter, and the two ideographs take three each.
  const std::wstring Wide =
      L"C:\\caf\u00E9\\\u0416\u0443\u0440\u043D\u0430\u043B \u65E5\u5FD7\\x.log";
  const std::string Utf8 =
      "C:\\caf\xC3\xA9\\\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB "
      "\xE6\x97\xA5\xE5\xBF\x97\\x.log";
  // The W function stores the UTF-16 units as they are, past any code page. The size is in bytes
  // and includes the terminator.
  ASSERT_EQ(::RegSetValueExW(Key, L"Stored", 0, REG_SZ, reinterpret_cast<const BYTE*>(Wide.c_str()),
                             static_cast<DWORD>((Wide.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  TRegistry Registry;
  ASSERT_TRUE(Registry.OpenKey(FromRoot(), false));
  EXPECT_EQ(Read(Registry, TRead::String, "Stored"), Utf8);

  Registry.WriteString("Written", Utf8);
  // Exactly the room expected, terminator included: a longer value makes the query fail, and a
  // shorter one leaves question marks that break the comparison.
  std::wstring Back(Wide.size() + 1, L'?');
  DWORD Type = REG_NONE;
  DWORD Size = static_cast<DWORD>(Back.size() * sizeof(wchar_t));
  ASSERT_EQ(::RegQueryValueExW(Key, L"Written", nullptr, &Type,
                               reinterpret_cast<BYTE*>(Back.data()), &Size),
            ERROR_SUCCESS);
  EXPECT_EQ(Type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(Back, Wide + L'\0');

  // Only code page 1252 is checked, because the same bytes are other characters elsewhere. There
  // 0x80 is the euro sign, U+20AC, which is E2 82 AC in UTF-8.
  if (::GetACP() == 1252) {
    SetRaw("", "Ansi", REG_SZ, "caf\xe9 \x80\0"s);
    EXPECT_EQ(Read(Registry, TRead::String, "Ansi"), "caf\xC3\xA9 \xE2\x82\xAC");
  }
}

// Write gets a registry with the key already open.
struct TWriteCase {
  const char* Name;
  std::function<void(TRegistry&)> Write;
  TRawValue Stored;  // the value "V" afterwards
};

// Integers and booleans both become four bytes, lowest first: 514 is 0x0202, stored as 02 02 00
// 00. Text is stored with its NUL, so an empty string still has one byte of data.
TEST_F(RegistryWinTest, WritesStoreTheRegistrysOwnTypes) {
  const std::vector<TWriteCase> Cases = {
      {"integer", [](TRegistry& R) { R.WriteInteger("V", 514); }, {REG_DWORD, "\x02\x02\0\0"s}},
      {"negative integer",
       [](TRegistry& R) { R.WriteInteger("V", -1); },
       {REG_DWORD, "\xff\xff\xff\xff"}},
      {"true", [](TRegistry& R) { R.WriteBool("V", true); }, {REG_DWORD, "\x01\0\0\0"s}},
      {"false", [](TRegistry& R) { R.WriteBool("V", false); }, {REG_DWORD, "\0\0\0\0"s}},
      {"string with its NUL",
       [](TRegistry& R) { R.WriteString("V", "C:\\Logs\\q.log"); },
       {REG_SZ, "C:\\Logs\\q.log\0"s}},
      {"empty string as one NUL", [](TRegistry& R) { R.WriteString("V", ""); }, {REG_SZ, "\0"s}},
      {"replaces a value of another type",
       [](TRegistry& R) { R.WriteInteger("v", 80); },
       {REG_DWORD, "\x50\0\0\0"s}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ::RegDeleteTreeA(Key, "Case");
    // "V" starts as text, so each row that writes a number also shows that the old type and length
    // are gone.
    SetRaw("Case", "V", REG_SZ, "80\0"s);
    SetRaw("Case", "Other", REG_BINARY, "\x10\x20");
    TRegistry Registry;
    ASSERT_TRUE(Registry.OpenKey(FromRoot("Case"), true));
    C.Write(Registry);
    const auto After = ReadRaw("Case");
    ASSERT_TRUE(After.has_value());
    // The map tells upper from lower case, the registry does not: the last row writes "v", and the
    // value keeps the name "V" under which it was first stored.
    EXPECT_EQ(*After, (TRawValues{{"Other", {REG_BINARY, "\x10\x20"}}, {"V", C.Stored}}));
  }
}

TEST_F(RegistryWinTest, OpeningCreatesLastingKeysOnlyWhenAllowed) {
  TRegistry Registry;
  // A refused open must not create the key on the way, which the next line checks from outside.
  EXPECT_FALSE(Registry.OpenKey(FromRoot("New"), false));
  EXPECT_FALSE(KeyExists(Key, "New"));
  // Neither level exists yet, so one call has to create both.
  ASSERT_TRUE(Registry.OpenKey(FromRoot("New\\Deeper"), true));
  EXPECT_TRUE(KeyExists(Key, "New\\Deeper"));
  Registry.WriteInteger("Port", 7);

  // A path without the leading backslash starts at the key that is open.
  ASSERT_TRUE(Registry.OpenKey(FromRoot("New"), false));
  // From the root this name would not exist; it is found only below "New", which is open.
  ASSERT_TRUE(Registry.OpenKey("Deeper", false));
  EXPECT_EQ(Read(Registry, TRead::Integer, "Port"), "7");
  Registry.CloseKey();
  EXPECT_EQ(Read(Registry, TRead::Exists, "Port"), "false");

  // A lasting key cannot be made below a volatile one: the open fails, nothing is found
  // and nothing can be written.
  HKEY Volatile;
  ASSERT_EQ(::RegCreateKeyExA(Key, "Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &Volatile, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(Volatile);
  EXPECT_FALSE(Registry.OpenKey(FromRoot("Volatile\\Settings"), true));
  EXPECT_FALSE(KeyExists(Key, "Volatile\\Settings"));
  // The key opened earlier has a "Port" of 7, so finding one here would mean the failed open had
  // left that key in use.
  EXPECT_EQ(Read(Registry, TRead::Exists, "Port"), "false");
  EXPECT_EQ(Read(Registry, TRead::Integer, "Port"), "error: Failed to get data for 'Port'");
  EXPECT_EQ(Outcome([&] {
              Registry.WriteInteger("Port", 1);
              return "written";
            }),
            "error: Failed to set data for 'Port'");
}

TEST_F(RegistryWinTest, OpenRegKeyAndReadRegStringTakeAnyKeyPath) {
  // An empty path below the test key means the test key itself.
  SetRaw("", "Log", REG_SZ, "C:\\q.log\0"s);
  EXPECT_EQ(ReadRegString(TRootKey::CurrentUser, FromRoot(), "Log"), "C:\\q.log");
  // A missing value gives "" here where TRegistry's own read throws, so a caller cannot tell it
  // from an empty string.
  EXPECT_EQ(ReadRegString(TRootKey::CurrentUser, FromRoot(), "Missing"), "");
  // The key is created when missing, also for a read.
  EXPECT_EQ(ReadRegString(TRootKey::CurrentUser, FromRoot("Created"), "Log"), "");
  EXPECT_TRUE(KeyExists(Key, "Created"));
  const auto Registry = OpenRegKey(TRootKey::CurrentUser, FromRoot());
  // The returned registry already has its key open, so it can be read without a call to OpenKey.
  EXPECT_EQ(Read(*Registry, TRead::String, "Log"), "C:\\q.log");
}

}  // namespace
