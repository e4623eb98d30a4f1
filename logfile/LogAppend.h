// What the two platforms' appends share: the error texts the user sees, how long a line may
// wait for its target, and the platform's own append of one whole line.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace LogAppend {

// The error classes the user sees, numbered as the Windows error codes they come from.
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;

// Code is one of the four above (Named), or else the system's own code, shown as a number.
[[noreturn]] void RaiseInOutError(int Code, bool Named);

using TClock = std::chrono::steady_clock;

// How long one line may wait for a target that is not a disk file to take it: a full FIFO, a
// port held by its flow control. Past this the line fails like any other write. So a stalled reader
// holds the window's thread, and the collector waiting for it to take the datagram, at most this
// long per line.
constexpr std::chrono::milliseconds LineWait{100};

// Whole milliseconds until Deadline, rounded up; 0 once it has passed.
int MillisecondsLeft(TClock::time_point Deadline);

// Appends Line (the text with its CR LF) to FileName, opened and closed for this line only.
void AppendBytes(const std::string& FileName, std::string_view Line);

}  // namespace LogAppend
