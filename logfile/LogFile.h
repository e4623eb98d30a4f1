// The message log file: each datagram's text plus CR LF, appended with the file opened
// and closed for every line, so nothing is held or buffered between datagrams.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

class EInOutError : public std::runtime_error {
 public:
  EInOutError(int Code, const std::string& Message)
      : std::runtime_error(Message), ErrorCode(Code) {}
  // 2, 3, 4 or 5 (the Windows codes) for the four named texts on every system; otherwise
  // the system's own code, as shown in "I/O error %d".
  int ErrorCode;
};

// Appends Text + CR LF to FileName; an empty FileName does nothing. Creates the file when
// it is missing, never a folder. Throws EInOutError with the platform error's text.
void AppendLogLine(const std::string& FileName, std::string_view Text);
