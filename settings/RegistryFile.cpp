// The registry stand-in for systems without a registry: one store file per key below
// \Software, at ${XDG_CONFIG_HOME:-$HOME/.config}/<key path>.reg, in the registry's text
// export format. Reads come from the file as it was when the key was opened; every write
// re-reads the file under a lock, changes one value and replaces the file atomically.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "RegFileFormat.h"
#include "RegistryBackend.h"
#include "StoreFile.h"

namespace {

constexpr const char* RootName = "HKEY_CURRENT_USER";

std::string HomeFolder() {
  if (const char* Home = std::getenv("HOME"); Home && *Home) return Home;
  std::vector<char> Buffer(16384);
  passwd Entry;
  passwd* Found = nullptr;
  if (::getpwuid_r(::getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found &&
      Found->pw_dir && *Found->pw_dir)
    return Found->pw_dir;
  return {};
}

// A relative XDG_CONFIG_HOME is ignored, as the base directory rules ask.
std::string ConfigFolder() {
  if (const char* Config = std::getenv("XDG_CONFIG_HOME"); Config && Config[0] == '/')
    return Config;
  const std::string Home = HomeFolder();
  return Home.empty() ? std::string() : Home + "/.config";
}

// "Software\A\B" gives the folder <config>/A and the file <config>/A/B.reg. Key names that
// would step outside the folder, break the key's line or are no names at all give nothing.
bool StoreFileOf(const std::string& Path, std::string& Folder, std::string& File) {
  std::vector<std::string> Parts;
  for (size_t Begin = 0;;) {
    const size_t End = Path.find('\\', Begin);
    Parts.push_back(Path.substr(Begin, End - Begin));
    if (End == std::string::npos) break;
    Begin = End + 1;
  }
  if (Parts.size() < 2 || !SameRegName(Parts[0], "Software")) return false;
  for (const auto& Part : Parts)
    if (Part.empty() || Part == "." || Part == ".." ||
        Part.find_first_of(std::string_view("/\0\r\n", 4)) != std::string::npos)
      return false;
  Folder = ConfigFolder();
  if (Folder.empty()) return false;
  for (size_t I = 1; I + 1 < Parts.size(); ++I) Folder += "/" + Parts[I];
  File = Folder + "/" + Parts.back() + ".reg";
  return true;
}

class TRegistryFileKey final : public TRegistryBackend {
 public:
  TRegistryFileKey(std::string File, std::string Section, TRegFileDocument Document)
      : FFile(std::move(File)), FSection(std::move(Section)), FDocument(std::move(Document)) {}

  std::optional<TRegValue> QueryValue(const std::string& Name) override {
    const TRegFileValue* Entry = FindRegFileValue(FDocument, FSection, Name);
    if (!Entry) return std::nullopt;
    return Entry->Value;
  }

  bool SetValue(const std::string& Name, uint32_t Type, std::string_view Data) override {
    if (!IsStorableValueName(Name)) return false;
    const TFileLock Lock(FFile);
    if (!Lock.Locked()) return false;
    // The file as it is now: another process may have changed other values since the
    // key was opened, and those changes stay.
    std::string Text;
    if (ReadWholeFile(FFile, Text) == TFileRead::Failed) return false;
    TRegFileDocument Current;
    try {
      Current = ParseRegFile(Text);
    } catch (const ERegFileSyntax&) {
      return false;  // never overwrite what cannot be read back
    }
    std::string Changed = SetRegFileValue(Text, Current, FSection, Name, {Type, std::string(Data)});
    if (!ReplaceFile(FFile, Changed)) return false;
    FDocument = ParseRegFile(Changed);
    return true;
  }

 private:
  std::string FFile;
  std::string FSection;
  TRegFileDocument FDocument;
};

// A missing key file is created empty; done under the lock, so that two processes
// starting at once do not both write it.
TFileRead CreateKeyFile(const std::string& Folder, const std::string& File,
                        const std::string& Section, std::string& Text) {
  if (!MakeFolders(Folder)) return TFileRead::Failed;
  const TFileLock Lock(File);
  if (!Lock.Locked()) return TFileRead::Failed;
  const TFileRead Read = ReadWholeFile(File, Text);
  if (Read != TFileRead::Missing) return Read;
  Text = NewRegFile(Section);
  return ReplaceFile(File, Text) ? TFileRead::Ok : TFileRead::Failed;
}

}  // namespace

std::unique_ptr<TRegistryBackend> OpenRegistryBackend(TRootKey /*Root*/, const std::string& Path,
                                                      bool CanCreate) {
  std::string Folder, File;
  if (!StoreFileOf(Path, Folder, File)) return nullptr;
  const std::string Section = std::string(RootName) + "\\" + Path;
  std::string Text;
  TFileRead Read = ReadWholeFile(File, Text);
  if (Read == TFileRead::Missing && CanCreate) Read = CreateKeyFile(Folder, File, Section, Text);
  if (Read != TFileRead::Ok) return nullptr;
  try {
    return std::make_unique<TRegistryFileKey>(File, Section, ParseRegFile(Text));
  } catch (const ERegFileSyntax& E) {
    throw ERegistryException("Cannot read the settings file '" + File + "', line " +
                             std::to_string(E.Line) + ": " + E.what());
  }
}
