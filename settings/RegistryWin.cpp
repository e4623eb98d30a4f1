// The registry stand-in on Windows: the registry itself, through advapi32's ANSI calls,
// so value names and strings are bytes in the system code page as everywhere else.
#include <windows.h>

#include <limits>

#include "RegistryBackend.h"

namespace {

// The per-user section is the only root the program uses.
HKEY RootHandle(TRootKey /*Root*/) { return HKEY_CURRENT_USER; }

class TRegistryWinKey final : public TRegistryBackend {
 public:
  explicit TRegistryWinKey(HKEY Key) : FKey(Key) {}
  ~TRegistryWinKey() override { ::RegCloseKey(FKey); }
  TRegistryWinKey(const TRegistryWinKey&) = delete;
  TRegistryWinKey& operator=(const TRegistryWinKey&) = delete;

  std::optional<TRegValue> QueryValue(const std::string& Name) override {
    DWORD Type = REG_NONE;
    DWORD Size = 0;
    if (::RegQueryValueExA(FKey, Name.c_str(), nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS)
      return std::nullopt;
    // The size is only an upper bound for ANSI strings, and another program may change the
    // value between the calls; the returned size and type are the ones that count.
    for (int Attempt = 0; Attempt < 8; ++Attempt) {
      TRegValue Value;
      Value.Data.resize(Size);
      DWORD Got = Size;
      const LONG Result = ::RegQueryValueExA(FKey, Name.c_str(), nullptr, &Type,
                                             reinterpret_cast<BYTE*>(Value.Data.data()), &Got);
      if (Result == ERROR_SUCCESS) {
        Value.Type = Type;
        Value.Data.resize(Got < Size ? Got : Size);
        return Value;
      }
      if (Result != ERROR_MORE_DATA) return std::nullopt;
      Size = Got;
    }
    return std::nullopt;
  }

  bool SetValue(const std::string& Name, uint32_t Type, std::string_view Data) override {
    if (Data.size() > std::numeric_limits<DWORD>::max()) return false;
    return ::RegSetValueExA(FKey, Name.c_str(), 0, Type, reinterpret_cast<const BYTE*>(Data.data()),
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
    Result = ::RegCreateKeyExA(RootHandle(Root), Path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &Key, &Disposition);
  } else {
    Result = ::RegOpenKeyExA(RootHandle(Root), Path.c_str(), 0, KEY_ALL_ACCESS, &Key);
  }
  if (Result != ERROR_SUCCESS) return nullptr;
  return std::make_unique<TRegistryWinKey>(Key);
}
