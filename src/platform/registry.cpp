/*
 * Wraps the registry calls so that a failure comes back as an OsError. These functions return
 * their status directly, so the code is taken from the result and not from GetLastError. The two
 * setters write through a key the caller has already opened, for instance with create_key, while
 * read_string_value takes a root and path and needs no open key.
 */
#include "platform/registry.h"

#include "platform/changes.h"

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
    // A view need not end in a NUL; the copy guarantees the terminator that the size below counts.
    std::wstring data(text);
    before_change(Change::registry, name);
    // The size is in bytes, not characters: "ab" gives (2 + 1) * 2 = 6.
    const DWORD size = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    const LSTATUS status =
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), size);
    if (status != ERROR_SUCCESS) return std::unexpected(OsError{static_cast<uint32_t>(status)});
    return {};
}

std::expected<void, OsError> set_dword_value(HKEY key, const wchar_t* name, uint32_t value) {
    // Shifting fixes the byte order whatever the machine's own: 0x01020304 is stored as 04 03 02
    // 01.
    const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                          static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    before_change(Change::registry, name);
    const LSTATUS status = RegSetValueExW(key, name, 0, REG_DWORD, data, sizeof data);
    if (status != ERROR_SUCCESS) return std::unexpected(OsError{static_cast<uint32_t>(status)});
    return {};
}

std::expected<std::wstring, OsError> read_string_value(HKEY root, const std::wstring& path,
                                                       const wchar_t* name) {
    // Two tries: the value may grow between the size query and the read.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD size = 0;
        LSTATUS status =
            RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size);
        if (status != ERROR_SUCCESS) return std::unexpected(OsError{static_cast<uint32_t>(status)});
        // The division rounds down, so one extra character covers an odd byte count: 7 bytes give
        // 3 + 1 = 4 characters, or 8 bytes.
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        // `size` is the buffer's capacity going into the read and the length of the data coming
        // out.
        size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        status = RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &size);
        // The value outgrew the buffer, so the next try asks for its size again.
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return std::unexpected(OsError{static_cast<uint32_t>(status)});
        // RegGetValueW ends the text with a NUL, counted in the size.
        text.resize(size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return text;
    }
    // Reached when the value outgrew the buffer on both tries.
    return std::unexpected(OsError{ERROR_MORE_DATA});
}

}  // namespace quenlet::platform
