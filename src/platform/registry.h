// Registry keys and values, each call reporting the registry's status code.
#pragma once

#include <windows.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/error_text.h"
#include "platform/handle.h"

namespace quenlet::platform {

// Opens `path` under `root`, creating it if missing: reserved 0, no class,
// REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, default security.
std::expected<UniqueHkey, OsError> create_key(HKEY root, const std::wstring& path);

// REG_SZ: the text as UTF-16LE plus one terminating NUL, counted in the size.
std::expected<void, OsError> set_string_value(HKEY key, const wchar_t* name,
                                              std::wstring_view text);

// REG_DWORD: four bytes, little-endian.
std::expected<void, OsError> set_dword_value(HKEY key, const wchar_t* name, uint32_t value);

// A REG_SZ value of the key at `path` under `root`, without its final NUL.
std::expected<std::wstring, OsError> read_string_value(HKEY root, const std::wstring& path,
                                                       const wchar_t* name);

}  // namespace quenlet::platform
