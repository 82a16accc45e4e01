// The installation without a window: the page's steps, in the page's order
// and with its texts, through the same dispatcher and command bodies. A
// package manager or an updater reads what happened from the exit code:
// whether anything changed, and which step failed.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>
#include <string_view>

#include "app/dispatcher.h"
#include "app/switches.h"
#include "install/pipeline.h"

namespace quenlet::app {

// Exit codes of the installer. 101 stays the windowed start's failure; the
// silent ones keep clear of what deployment tools read into an installer's
// code (1 and 2, 1602 cancelled, 1603 fatal, 1618 another install running,
// 1641 and 3010 restart). 41, 42, 45, 46 and 47: nothing was changed.
// 43, 44, 48, 49 and 50: the new application is installed and whole.
enum ExitCode : int {
    kExitInstalled = 0,
    kExitBadCommandLine = 40,
    kExitStillRunning = 41,     // the application did not exit when asked
    kExitInstallFailed = 42,    // the folder was refused, or a step before the swap failed
    kExitShortcutFailed = 43,   // installed; the desktop shortcut failed
    kExitRecordFailed = 44,     // installed; the folder could not be recorded
    kExitAlreadyRunning = 45,   // another installer runs in this session
    kExitFileInUse = 46,        // a file of the old installation stayed in use
    kExitDiskFull = 47,         // the disk is full
    kExitEntryFailed = 48,      // installed; the uninstall entry could not be updated
    kExitStartMenuFailed = 49,  // installed; the Start Menu shortcut failed
    kExitPreviousLeft = 50,     // installed; the earlier installation elsewhere did not go whole
    kExitWindowStartFailed = 101,
};

// Where the run's texts go, one line per call, without its line end.
struct SilentOutput {
    std::function<void(std::string_view line)> status;  // progress and step texts
    std::function<void(std::string_view line)> error;   // what failed
};

// The folders the run may take when /D= names none, in this order: the
// recorded one, the parent of the registered install folder, the local
// application-data folder. Each may be empty; only absolute ones count.
struct RememberedFolders {
    std::string recorded;
    std::string registered;
    std::string local_app_data;
};

// What the silent run uses besides the page's commands. Tests give
// fakes; unattended.cpp gives the real ones.
struct SilentEngine {
    std::vector<Command> commands;
    std::function<RememberedFolders()> remembered;
    // The checks perform_install makes before it writes anything: the error
    // is its text.
    std::function<std::expected<void, std::string>(const std::string& folder)> check_folder;
    // perform_install's body with what the text alone does not say.
    std::function<std::expected<install::Installed, install::InstallError>(
        const std::string& folder, const InstallProgress& progress)>
        install;
    // Whether the application is installed already (registered, or in the
    // chosen folder): an update keeps the user's choice about the desktop link.
    std::function<bool(const std::string& folder)> installed_before;
    std::function<bool()> desktop_link_exists;
};

// Runs the installation that `switches` asks for and answers the exit code.
int run_silent_install(const SilentEngine& engine, const Switches& switches,
                       const SilentOutput& output);

// The text a silent start beside a running installer gives.
inline constexpr char kAlreadyRunningText[] = "另一个安装程序正在运行，本次安装未进行";

}  // namespace quenlet::app
