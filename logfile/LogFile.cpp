#include "LogFile.h"

#include <algorithm>

#include "LogAppend.h"

namespace LogAppend {

void RaiseInOutError(int Code, bool Named) {
  if (Named) {
    switch (Code) {
      case FileNotFound:
        throw EInOutError(Code, "File not found");
      case PathNotFound:
        throw EInOutError(Code, "Invalid filename");
      case TooManyOpenFiles:
        throw EInOutError(Code, "Too many open files");
      case AccessDenied:
        throw EInOutError(Code, "File access denied");
      default:
        break;
    }
  }
  throw EInOutError(Code, "I/O error " + std::to_string(Code));
}

int MillisecondsLeft(TClock::time_point Deadline) {
  const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(Left.count(), 0));
}

}  // namespace LogAppend

void AppendLogLine(const std::string& FileName, std::string_view Text) {
  if (FileName.empty()) return;
  std::string Line;
  Line.reserve(Text.size() + 2);
  Line.append(Text);
  Line.append("\r\n");
  LogAppend::AppendBytes(FileName, Line);
}
