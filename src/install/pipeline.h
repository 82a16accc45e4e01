// The `perform_install` command: the whole installation into the `lumora`
// sub-folder of a chosen parent folder. A plan of checked paths first, then
// the steps that write.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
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

// A finished installation.
struct Installed {
    std::string main_executable;  // the full path, as perform_install answers
    // The chosen folder as it was installed into: absolute, in plain form.
    std::string chosen_folder;
    // Bytes unpacked, for the size the list of installed programs shows.
    uint64_t unpacked_bytes = 0;
    // Empty, or what of an earlier installation in another folder could not
    // be removed (the new one is whole all the same).
    std::string previous_left;
};

// The steps that can fail, in their order.
enum class InstallStep : uint8_t {
    folder,           // checking and making the install folder
    recovery,         // putting back a Release that a killed run left aside
    old_release,      // the old Release cannot go or be set aside
    unpack,           // unpacking into the staging folder
    main_executable,  // the main executable did not arrive
    script,           // the uninstall script
    new_release,      // moving the new Release into place
    registration,     // the uninstall key
    start_menu,       // the Start Menu shortcut
};

// Why an installation failed, for callers that act on more than the text.
struct InstallError {
    std::string text;  // the failing step's message, as the page shows it
    InstallStep step = InstallStep::folder;
    // False: the application as it was before is whole and in place, the
    // uninstall entry and shortcuts unchanged. True: the new application
    // folder is in place, and a later step (the uninstall entry, the Start
    // Menu shortcut) failed.
    bool applied = false;
    uint32_t system_code = 0;  // the system error behind it; 0 when none
};

std::expected<Installed, InstallError> install_to(const std::string& install_path,
                                                  const InstallSettings& settings);

// The same with the text only, as the command answers.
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

// The folder that `install_folder` was chosen as: its parent ("C:\" for
// "C:\lumora"), when its last component is the product's sub-folder.
std::optional<std::wstring> chosen_folder_of(const std::wstring& install_folder);

// Reads and checks the chosen parent folder before anything is written:
// every refusal is "无法创建安装目录: " and its reason.
std::expected<InstallPlan, std::string> plan_install(const std::string& install_path);

// The steps that write, in order; the first failure ends the run with its
// step's message.
std::expected<Installed, InstallError> run_install(const InstallPlan& plan,
                                                   const InstallSettings& settings);

}  // namespace quenlet::install
