// Paths of the Windows programs the build puts next to the test executables.
#pragma once

#include <windows.h>

#include <string>

namespace quenlet::test_support {

inline std::wstring sibling_program(const wchar_t* file_name) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, length);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder + file_name;
}

}  // namespace quenlet::test_support
