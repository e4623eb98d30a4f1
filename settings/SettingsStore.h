// Loading and saving the program's three stored settings: "Port", "SaveLog" and "Log".
#pragma once

#include <cstdint>
#include <string>

// Port is changed only when a "Port" value exists; LogFile is the stored path when saving
// is on, else empty. Registry errors propagate.
void LoadSettings(int32_t& Port, std::string& LogFile);

// Stores the three values in this order; a failing write raises and leaves the earlier
// ones stored.
void SaveSettings(int32_t Port, bool SaveLog, const std::string& LogPath);
