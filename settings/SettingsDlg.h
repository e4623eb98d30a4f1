// The settings dialog: the collector's UDP port, whether received messages are saved to a
// file, and which file.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

// Shows the dialog modally over Owner with the window's current Port and LogFile and the
// stored path. On OK the settings are stored and Port and LogFile updated; true then.
// A store error while reading the stored path raises before the dialog is shown.
bool ShowSettings(QWidget* Owner, int32_t& Port, std::string& LogFile);
