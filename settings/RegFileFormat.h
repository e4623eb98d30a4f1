// The registry's text export format (REGEDIT4), which the per-user store file uses:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Morvant\Quillmere]
//   "Port"=dword:00000202
//   "Log"="/home/ann/syslog.log"
//
// A value is "Name" (or @ for the unnamed one) = a quoted string (REG_SZ; \ and " escaped
// with a backslash), dword:8 hex digits (REG_DWORD), hex: (REG_BINARY) or hex(N): (type N in
// hex) with the data bytes as comma-separated hex pairs, which may go on over lines ending in
// a backslash. Lines starting with ';' are comments. Lines end in LF or CR LF. Bytes are
// 8-bit; there is no character-set conversion.
//
// Changing a value replaces only that value's lines, so comments, other values and other
// keys' sections stay as they were, byte for byte. No file access here.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "RegistryBackend.h"

struct TRegFileValue {
  std::string Name;
  TRegValue Value;
  size_t Begin = 0;  // its lines in the text, the last line's end included
  size_t End = 0;
};

struct TRegFileSection {
  std::string Key;  // as written between the brackets
  size_t End = 0;   // where a new value goes: after the last value or the key line
  std::vector<TRegFileValue> Values;
};

struct TRegFileDocument {
  std::vector<TRegFileSection> Sections;
  std::string LineEnd = "\n";  // new lines follow the first line's ending
};

class ERegFileSyntax : public std::runtime_error {
 public:
  ERegFileSyntax(size_t LineNumber, const std::string& What)
      : std::runtime_error(What), Line(LineNumber) {}
  size_t Line;  // 1-based
};

// A text without anything but blanks is an empty document.
TRegFileDocument ParseRegFile(std::string_view Text);

// The text of a file that holds only the empty section Key.
std::string NewRegFile(const std::string& Key);

// Names of keys and values compare without regard to ASCII case, as in the registry.
bool SameRegName(std::string_view A, std::string_view B);

// When a name occurs more than once, the last one counts.
const TRegFileValue* FindRegFileValue(const TRegFileDocument& Document, const std::string& Key,
                                      const std::string& Name);

// False for a name that would break its line (CR or LF in it).
bool IsStorableValueName(const std::string& Name);

// Text (parsed as Document) with the value Name of section Key set to Value: its last
// occurrence replaced, else added at the end of the last section Key, else in a new section
// at the end.
std::string SetRegFileValue(std::string_view Text, const TRegFileDocument& Document,
                            const std::string& Key, const std::string& Name,
                            const TRegValue& Value);

// One value's line(s), each ending in LineEnd.
std::string FormatRegFileValue(const std::string& Name, const TRegValue& Value,
                               const std::string& LineEnd);
