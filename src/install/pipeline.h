// The `perform_install` command: the whole installation into the `lumora`
// sub-folder of a chosen parent folder. A plan of checked paths first, then
// the steps that write.
#pragma once

#include <expected>
#include <string>

#include "install/product.h"
#include "install/progress.h"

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

// The paths of one installation, absolute, so that the folder, the registry
// values, the script and the shortcuts all name the same place.
struct InstallPlan {
    std::wstring install_folder;    // the chosen folder's `lumora`
    std::wstring app_folder;        // install_folder\Release
    std::wstring main_executable;   // app_folder\velmar.exe
    std::wstring uninstall_script;  // install_folder\uninstall.bat
};

// Reads and checks the chosen parent folder before anything is written:
// every refusal is "无法创建安装目录: " and its reason.
std::expected<InstallPlan, std::string> plan_install(const std::string& install_path);

// The steps that write, in order; the first failure ends the run with its
// step's message.
std::expected<std::string, std::string> run_install(const InstallPlan& plan,
                                                    const InstallSettings& settings);

}  // namespace quenlet::install
