// Known folders, the process environment, and sleeping.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quenlet::platform {

// SHGetKnownFolderPath with flags 0 and no access token; the HRESULT on failure.
std::expected<std::wstring, HRESULT> known_folder_path(const KNOWNFOLDERID& id);

// The raw value of an environment variable, or nothing when it is not set.
std::optional<std::wstring> read_environment(const wchar_t* name);

void sleep_ms(uint32_t milliseconds);

// The full path of a program of the system folder (GetSystemDirectoryW), so
// that no copy beside this program or in the current folder is run instead.
std::wstring system_program(std::wstring_view file_name);

}  // namespace quenlet::platform
