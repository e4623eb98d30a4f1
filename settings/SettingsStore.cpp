#include "SettingsStore.h"

#include "RegLib.h"

void LoadSettings(int32_t& Port, std::string& LogFile) {
  // The key is created when missing; whether the open worked shows in the reads.
  const auto Registry = OpenRegKey(TRootKey::CurrentUser, SettingsKeyPath);
  if (Registry->ValueExists("Port")) Port = Registry->ReadInteger("Port");
  LogFile.clear();
  if (Registry->ValueExists("SaveLog") && Registry->ReadBool("SaveLog") &&
      Registry->ValueExists("Log"))
    LogFile = Registry->ReadString("Log");
}

void SaveSettings(int32_t Port, bool SaveLog, const std::string& LogPath) {
  const auto Registry = OpenRegKey(TRootKey::CurrentUser, SettingsKeyPath);
  Registry->WriteInteger("Port", Port);
  Registry->WriteBool("SaveLog", SaveLog);
  // Also when saving is off, so the dialog can show the path again.
  Registry->WriteString("Log", LogPath);
  Registry->CloseKey();
}
