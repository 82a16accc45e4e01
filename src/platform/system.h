// Known folders, the process environment, and sleeping.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace quenlet::platform {

// SHGetKnownFolderPath with flags 0 and no access token; the HRESULT on failure.
std::expected<std::wstring, HRESULT> known_folder_path(const KNOWNFOLDERID& id);

// The raw value of an environment variable, or nothing when it is not set.
std::optional<std::wstring> read_environment(const wchar_t* name);

void sleep_ms(uint32_t milliseconds);

}  // namespace quenlet::platform
