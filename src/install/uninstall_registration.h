// The uninstall script in the install folder and the current user's
// uninstall key, which together list the application in installed programs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <expected>
#include <string>

#include "install/product.h"
#include "platform/error_text.h"

namespace quenlet::install {

// Writes `install_folder`\uninstall.bat; the error is the system error text.
std::expected<void, std::string> write_uninstall_script(const std::wstring& install_folder);

// Writes the script for `install_folder` to `path` (an update stages it
// before moving it into place).
std::expected<void, platform::OsError> write_uninstall_script_to(
    const std::wstring& path, const std::wstring& install_folder);

// Creates or opens HKCU\`key_path` and writes its nine values in order; the
// error is one complete message naming the step that failed. Then the two
// values of write_program_list_values. Tests pass a key of their own.
std::expected<void, std::string> register_uninstall_entry(
    const std::wstring& install_folder, const std::wstring& main_executable,
    const std::wstring& uninstall_script, uint64_t unpacked_bytes,
    const std::wstring& key_path = product::kUninstallKey.utf16);

// What Apps & features shows beside the name and no longer works out itself:
// EstimatedSize (REG_DWORD, KiB of `unpacked_bytes`, rounded up) and
// InstallDate (REG_SZ, today's local date as yyyymmdd). An installation that
// has come this far is not failed for them: a failure goes to the run's log.
void write_program_list_values(HKEY key, uint64_t unpacked_bytes);

}  // namespace quenlet::install
