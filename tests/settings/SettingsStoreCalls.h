// Loading and saving the settings as the window and the dialog do, with the outcome as
// values for table-driven tests.
#pragma once

#include <cstdint>
#include <string>

#include "RegLib.h"
#include "SettingsStore.h"

// The window's values after start-up: 514 and no log file, then the stored settings.
struct TLoaded {
  int32_t Port = 514;
  std::string LogFile;
  std::string Error;  // the exception's text, or empty
};

inline TLoaded Load() {
  TLoaded Result;
  try {
    LoadSettings(Result.Port, Result.LogFile);
  } catch (const ERegistryException& E) {
    Result.Error = E.what();
  }
  return Result;
}

// The exception's text, or empty when saving succeeded.
inline std::string SaveError(int32_t Port, bool SaveLog, const std::string& LogPath) {
  try {
    SaveSettings(Port, SaveLog, LogPath);
  } catch (const ERegistryException& E) {
    return E.what();
  }
  return {};
}

// The stored path as the settings dialog shows it.
inline std::string DialogPath() {
  return ReadRegString(TRootKey::CurrentUser, SettingsKeyPath, "Log");
}
