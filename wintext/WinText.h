// Text at the Windows system boundary. Inside the program, text (paths, settings, month
// names) is UTF-8 on every system; Windows' wide calls take and give UTF-16, so any path
// works whatever the system's ANSI code page. Windows only.
#pragma once

#include <string>
#include <string_view>

// Bytes that are not valid UTF-8 become U+FFFD.
std::wstring WidenUtf8(std::string_view Utf8);

// Unpaired surrogates become U+FFFD.
std::string NarrowToUtf8(std::wstring_view Wide);
