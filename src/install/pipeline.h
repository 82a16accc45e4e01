// The `perform_install` command: the whole installation into the `lumora`
// sub-folder of a chosen parent folder, in nine steps.
#pragma once

#include <expected>
#include <string>

#include "install/progress.h"
#include "install/uninstall_registration.h"

namespace quenlet::install {

// The main executable's full path, or the message of the first failing step.
// `progress` (may be empty) follows the unpacking.
std::expected<std::string, std::string> perform_install(const std::string& install_path,
                                                        const InstallProgress& progress = {});

// What tests change: the uninstall key under HKCU (everything else follows
// the process environment, as in production), and where progress goes.
struct InstallSettings {
    std::wstring uninstall_key = product::kUninstallKey.utf16;
    InstallProgress progress;
};

std::expected<std::string, std::string> install_with(const std::string& install_path,
                                                     const InstallSettings& settings);

}  // namespace quenlet::install
