// Whether a Windows test program runs under Wine, whose own parts (its visual theme, its view
// of Linux's devices) differ from Windows' where a test must know it.
#pragma once
#ifdef _WIN32
#include <windows.h>

inline bool UnderWine() {
  const HMODULE Ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return Ntdll != nullptr && ::GetProcAddress(Ntdll, "wine_get_version") != nullptr;
}
#else
inline bool UnderWine() { return false; }
#endif
