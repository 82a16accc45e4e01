// The uninstall script in the install folder and the current user's
// uninstall key, which together list the application in installed programs.
#pragma once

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
// error is one complete message naming the step that failed. Tests pass a key
// of their own.
std::expected<void, std::string> register_uninstall_entry(
    const std::wstring& install_folder, const std::wstring& main_executable,
    const std::wstring& uninstall_script,
    const std::wstring& key_path = product::kUninstallKey.utf16);

}  // namespace quenlet::install
