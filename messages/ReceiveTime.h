// Formats the local receive time the way a syslog time stamp looks: "MMM D hh:mm:ss",
// with the user's abbreviated month name (LC_TIME on POSIX, the user locale on Windows).
#pragma once

#include <ctime>
#include <string>

std::string FormatReceiveTime(std::time_t Time);
