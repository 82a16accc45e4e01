#include "platform/registry.h"

namespace quenlet::platform {

std::expected<UniqueHkey, OsError> create_key(HKEY root, const std::wstring& path) {
    UniqueHkey key;
    const LSTATUS status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) return std::unexpected(OsError{static_cast<uint32_t>(status)});
    return key;
}

std::expected<void, OsError> set_string_value(HKEY key, const wchar_t* name,
                                              std::wstring_view text) {
    std::wstring data(text);
    const DWORD size = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    const LSTATUS status =
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), size);
    if (status != ERROR_SUCCESS) return std::unexpected(OsError{static_cast<uint32_t>(status)});
    return {};
}

std::expected<void, OsError> set_dword_value(HKEY key, const wchar_t* name, uint32_t value) {
    const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                          static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    const LSTATUS status = RegSetValueExW(key, name, 0, REG_DWORD, data, sizeof data);
    if (status != ERROR_SUCCESS) return std::unexpected(OsError{static_cast<uint32_t>(status)});
    return {};
}

}  // namespace quenlet::platform
