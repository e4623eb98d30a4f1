// The registry stand-in on Windows: the registry itself, through advapi32's wide calls.
// Key paths, value names and string data are UTF-8 inside the program and UTF-16 in the
// registry, so a path in any script is stored as it is, whatever the ANSI code page; the
// data of other types passes as raw bytes.
#include <windows.h>

#include <limits>

#include "RegistryBackend.h"
#include "WinText.h"

namespace {

bool IsStringType(DWORD Type) {
  return Type == REG_SZ || Type == REG_EXPAND_SZ || Type == REG_MULTI_SZ;
}

// UTF-16 string data to UTF-8, terminating NULs included (a stray odd byte is dropped).
std::string StringDataToUtf8(const std::string& Data) {
  std::wstring Wide(Data.size() / sizeof(wchar_t), L'\0');
  Data.copy(reinterpret_cast<char*>(Wide.data()), Wide.size() * sizeof(wchar_t));
  return NarrowToUtf8(Wide);
}

// The per-user section is the only root the program uses.
HKEY RootHandle(TRootKey /*Root*/) { return HKEY_CURRENT_USER; }

class TRegistryWinKey final : public TRegistryBackend {
 public:
  explicit TRegistryWinKey(HKEY Key) : FKey(Key) {}
  ~TRegistryWinKey() override { ::RegCloseKey(FKey); }
  TRegistryWinKey(const TRegistryWinKey&) = delete;
  TRegistryWinKey& operator=(const TRegistryWinKey&) = delete;

  // String data comes back as UTF-8, so its size (which the type rules look at) is the
  // size the text has inside the program.
  std::optional<TRegValue> QueryValue(const std::string& Name) override {
    const std::wstring WideName = WidenUtf8(Name);
    DWORD Type = REG_NONE;
    DWORD Size = 0;
    if (::RegQueryValueExW(FKey, WideName.c_str(), nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS)
      return std::nullopt;
    // Another program may change the value between the calls; the returned size and type
    // are the ones that count.
    for (int Attempt = 0; Attempt < 8; ++Attempt) {
      TRegValue Value;
      Value.Data.resize(Size);
      DWORD Got = Size;
      const LONG Result = ::RegQueryValueExW(FKey, WideName.c_str(), nullptr, &Type,
                                             reinterpret_cast<BYTE*>(Value.Data.data()), &Got);
      if (Result == ERROR_SUCCESS) {
        Value.Type = Type;
        Value.Data.resize(Got < Size ? Got : Size);
        if (IsStringType(Type)) Value.Data = StringDataToUtf8(Value.Data);
        return Value;
      }
      if (Result != ERROR_MORE_DATA) return std::nullopt;
      Size = Got;
    }
    return std::nullopt;
  }

  bool SetValue(const std::string& Name, uint32_t Type, std::string_view Data) override {
    std::wstring WideData;
    if (IsStringType(Type)) {
      WideData = WidenUtf8(Data);
      Data = std::string_view(reinterpret_cast<const char*>(WideData.data()),
                              WideData.size() * sizeof(wchar_t));
    }
    if (Data.size() > std::numeric_limits<DWORD>::max()) return false;
    return ::RegSetValueExW(FKey, WidenUtf8(Name).c_str(), 0, Type,
                            reinterpret_cast<const BYTE*>(Data.data()),
                            static_cast<DWORD>(Data.size())) == ERROR_SUCCESS;
  }

 private:
  HKEY FKey;
};

}  // namespace

std::unique_ptr<TRegistryBackend> OpenRegistryBackend(TRootKey Root, const std::string& Path,
                                                      bool CanCreate) {
  HKEY Key = nullptr;
  LONG Result;
  if (CanCreate) {
    DWORD Disposition = 0;
    Result =
        ::RegCreateKeyExW(RootHandle(Root), WidenUtf8(Path).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &Key, &Disposition);
  } else {
    Result = ::RegOpenKeyExW(RootHandle(Root), WidenUtf8(Path).c_str(), 0, KEY_ALL_ACCESS, &Key);
  }
  if (Result != ERROR_SUCCESS) return nullptr;
  return std::make_unique<TRegistryWinKey>(Key);
}
