// Helpers for the Windows tests of the installation engine: the shared
// temporary folder (its name holds spaces, a percent sign and non-ASCII
// characters), registry keys of a test's own, and small readers for files and
// registry values.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "test_support/temp_folder.h"

namespace quenlet::install::test {

using test_support::TempFolder;

// A key name of this test process's own under HKCU\Software\QuenletTests,
// deleted with its values when the object goes.
class TempKey {
  public:
    explicit TempKey(std::wstring_view tag);
    ~TempKey();
    const std::wstring& path() const { return path_; }

  private:
    std::wstring path_;
};

std::string read_bytes(const std::wstring& path);
void write_bytes(const std::wstring& path, std::string_view bytes);
bool exists(const std::wstring& path);

struct RegistryValue {
    DWORD type = 0;
    std::string data;
};
std::optional<RegistryValue> read_value(const std::wstring& key, const wchar_t* name);
// Value names of a key in their stored order.
std::vector<std::wstring> value_names(const std::wstring& key);
// The REG_SZ bytes for a text: UTF-16LE and one NUL.
std::string reg_sz(std::wstring_view text);

// Sets (or with nullptr removes) a variable of this process for the life of
// the object, restoring the previous value afterwards.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const wchar_t* name, const wchar_t* value);
    ~ScopedEnvironment();

  private:
    std::wstring name_;
    std::optional<std::wstring> previous_;
};

}  // namespace quenlet::install::test
