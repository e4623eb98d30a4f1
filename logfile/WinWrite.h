// Windows only: writing through a handle opened for overlapped I/O, each write waited for
// until a deadline at most and cancelled then.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "LogAppend.h"

namespace LogAppend {

// Where the writes go: at the file's end (a disk file), or where the target takes them (a pipe
// or a device, which have no position).
enum class TWriteAt { End, Stream };

struct TWritten {
  DWORD Error;  // ERROR_SUCCESS, ERROR_TIMEOUT when the deadline ended a write, or the system's
  size_t Done;  // the bytes the target said it took
};

// Writes all of Data, in as many writes as the target takes it in. Each write waits until
// Deadline at most, or without limit when there is none.
TWritten WriteAll(HANDLE File, std::string_view Data, TWriteAt At,
                  std::optional<TClock::time_point> Deadline);

}  // namespace LogAppend
