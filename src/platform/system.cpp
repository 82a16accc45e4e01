/*
 * Thin wrappers over Win32 calls that turn their buffer and error conventions into standard
 * strings, optionals and expected values.
 */
#include "platform/system.h"

#include <shlobj.h>

namespace quenlet::platform {

std::expected<std::wstring, HRESULT> known_folder_path(const KNOWNFOLDERID& id) {
    PWSTR raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
    if (FAILED(hr)) {
        // The shell API asks for the buffer to be freed on failure as well; CoTaskMemFree accepts
        // null.
        CoTaskMemFree(raw);
        return std::unexpected(hr);
    }
    std::wstring path(raw);
    CoTaskMemFree(raw);
    return path;
}

std::optional<std::wstring> read_environment(const wchar_t* name) {
    // A result of 0 can also mean an empty value, so the last error is cleared first to tell that
    // from an unset name.
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
    for (;;) {
        std::wstring value(size, L'\0');
        const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        // On success the length leaves out the terminator, otherwise it is the size needed with
        // it: "abc" asks for 4, then returns 3.
        if (length < size) {
            value.resize(length);
            return value;
        }
        size = length;  // grew in between; try again with the new size
    }
}

std::wstring system_program(std::wstring_view file_name) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    std::wstring path(folder, length < MAX_PATH ? length : 0);
    path += L"\\";
    path += file_name;
    return path;
}

void sleep_ms(uint32_t milliseconds) {
    Sleep(milliseconds);
}

}  // namespace quenlet::platform
