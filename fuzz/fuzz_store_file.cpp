// Feeds arbitrary bytes to the per-user store file reader. A file either parses or raises the
// format's syntax error; one that parses keeps every key, value name, type and data when the
// store's writer rewrites its values in place or writes them into a new file. The same bytes
// as a real store file open through TRegistry, or raise ERegistryException, never anything else.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "RegFileFormat.h"
#include "RegLib.h"
#include "RegistryBackend.h"

namespace fs = std::filesystem;

namespace {

fs::path StoreFolder;  // a private XDG_CONFIG_HOME for this run

void RemoveStoreFolder() {
  std::error_code Ignored;
  fs::remove_all(StoreFolder, Ignored);
}

bool SameValue(const TRegValue& A, const TRegValue& B) {
  return A.Type == B.Type && A.Data == B.Data;
}

// Every (key, name) pair once, with the value a lookup gives (the last occurrence counts).
std::vector<std::pair<std::string, TRegFileValue>> EffectiveValues(const TRegFileDocument& Doc) {
  std::vector<std::pair<std::string, TRegFileValue>> Result;
  for (const auto& Section : Doc.Sections) {
    for (const auto& Entry : Section.Values) {
      bool Seen = false;
      for (const auto& [Key, Value] : Result)
        Seen = Seen || (SameRegName(Key, Section.Key) && SameRegName(Value.Name, Entry.Name));
      if (Seen) continue;
      const TRegFileValue* Last = FindRegFileValue(Doc, Section.Key, Entry.Name);
      FUZZ_CHECK(Last != nullptr);
      Result.emplace_back(Section.Key, *Last);
    }
  }
  return Result;
}

TRegFileDocument MustParse(std::string_view Text) {
  try {
    return ParseRegFile(Text);
  } catch (const ERegFileSyntax& E) {
    std::fprintf(stderr, "the writer's own text does not parse: line %zu: %s\n", E.Line, E.what());
    std::abort();
  }
}

// Each value rewritten over its own lines: nothing else in the document may change.
void CheckRewriteInPlace(std::string_view Text, const TRegFileDocument& Doc) {
  std::string Current(Text);
  TRegFileDocument CurrentDoc = Doc;
  for (const auto& [Key, Entry] : EffectiveValues(Doc)) {
    if (!IsStorableValueName(Entry.Name)) continue;
    Current = SetRegFileValue(Current, CurrentDoc, Key, Entry.Name, Entry.Value);
    CurrentDoc = MustParse(Current);
  }
  FUZZ_CHECK(CurrentDoc.Sections.size() == Doc.Sections.size());
  for (size_t S = 0; S < Doc.Sections.size(); ++S) {
    const auto& Old = Doc.Sections[S];
    const auto& New = CurrentDoc.Sections[S];
    FUZZ_CHECK(Old.Key == New.Key && Old.Values.size() == New.Values.size());
    for (size_t V = 0; V < Old.Values.size(); ++V) {
      FUZZ_CHECK(Old.Values[V].Name == New.Values[V].Name);
      FUZZ_CHECK(SameValue(Old.Values[V].Value, New.Values[V].Value));
    }
  }
}

// The values written one by one into an empty file read back the same.
void CheckWriteNewFile(const TRegFileDocument& Doc) {
  std::string Fresh;
  TRegFileDocument FreshDoc;
  const auto Values = EffectiveValues(Doc);
  for (const auto& [Key, Entry] : Values) {
    if (!IsStorableValueName(Entry.Name)) continue;
    Fresh = SetRegFileValue(Fresh, FreshDoc, Key, Entry.Name, Entry.Value);
    FreshDoc = MustParse(Fresh);
  }
  for (const auto& [Key, Entry] : Values) {
    const TRegFileValue* Found = FindRegFileValue(FreshDoc, Key, Entry.Name);
    FUZZ_CHECK(IsStorableValueName(Entry.Name) == (Found != nullptr));
    if (Found) FUZZ_CHECK(SameValue(Found->Value, Entry.Value));
  }
}

// The store as the program uses it, over a real file holding the bytes.
void CheckStoreOpens(std::string_view Text, const TRegFileDocument* Doc) {
  const fs::path File = StoreFolder / "Morvant" / "Quillmere.reg";
  // A new file each time: ext4 flushes a file truncated and rewritten in place when it is
  // closed, which would make every run wait for the disk.
  std::error_code Ignored;
  fs::remove(File, Ignored);
  std::ofstream(File, std::ios::binary)
      .write(Text.data(), static_cast<std::streamsize>(Text.size()));
  TRegistry Registry;
  bool Opened = false;
  try {
    Opened = Registry.OpenKey(SettingsKeyPath, false);
  } catch (const ERegistryException&) {
    FUZZ_CHECK(Doc == nullptr);
    return;
  }
  FUZZ_CHECK(Doc != nullptr && Opened);
  const std::string Key = std::string("HKEY_CURRENT_USER") + SettingsKeyPath;
  for (const auto& [SectionKey, Entry] : EffectiveValues(*Doc)) {
    if (!SameRegName(SectionKey, Key)) continue;
    FUZZ_CHECK(Registry.ValueExists(Entry.Name));
    try {
      const int32_t Number = Registry.ReadInteger(Entry.Name);
      FUZZ_CHECK(Entry.Value.Type == RegType::Dword && Entry.Value.Data.size() == 4);
      FUZZ_CHECK(static_cast<uint32_t>(Number) == DwordFromBytes(Entry.Value.Data));
    } catch (const ERegistryException&) {
    }
    try {
      const std::string String = Registry.ReadString(Entry.Name);
      FUZZ_CHECK(Entry.Value.Data.starts_with(String));
    } catch (const ERegistryException&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string Template = (fs::temp_directory_path() / "quillmere-fuzz-XXXXXX").string();
  FUZZ_CHECK(::mkdtemp(Template.data()) != nullptr);
  StoreFolder = Template;
  fs::create_directories(StoreFolder / "Morvant");
  ::setenv("XDG_CONFIG_HOME", StoreFolder.c_str(), 1);
  std::atexit(RemoveStoreFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  TRegFileDocument Doc;
  bool Parsed = true;
  try {
    Doc = ParseRegFile(Text);
  } catch (const ERegFileSyntax& E) {
    Parsed = false;
    // The line named in the error message is one of the file's lines.
    const auto Lines = static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n')) + 1;
    FUZZ_CHECK(E.Line >= 1 && E.Line <= Lines);
  }
  if (Parsed) {
    CheckRewriteInPlace(Text, Doc);
    CheckWriteNewFile(Doc);
  }
  CheckStoreOpens(Text, Parsed ? &Doc : nullptr);
  return 0;
}
