// The installation without a window: the page's steps, in the page's order
// and with its texts, through the same dispatcher and command bodies. Every
// failing step has an exit code of its own, so that a package manager or an
// updater can tell what went wrong without reading the text.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "app/dispatcher.h"
#include "app/switches.h"

namespace quenlet::app {

// Exit codes of the installer. 101 stays the windowed start's failure; the
// silent ones keep clear of what deployment tools read into an installer's
// code (1 and 2, 1602 cancelled, 1603 fatal, 1618 another install running,
// 1641 and 3010 restart).
enum ExitCode : int {
    kExitInstalled = 0,
    kExitBadCommandLine = 40,
    kExitShutdownFailed = 41,
    kExitInstallFailed = 42,
    kExitShortcutFailed = 43,
    kExitRecordFailed = 44,
    kExitAlreadyRunning = 45,
    kExitWindowStartFailed = 101,
};

// Where the run's texts go, one line per call, without its line end.
struct SilentOutput {
    std::function<void(std::string_view line)> status;  // progress and step texts
    std::function<void(std::string_view line)> error;   // the failure, once
};

// Runs the installation that `switches` asks for and answers the exit code.
int run_silent_install(std::span<const Command> commands, const Switches& switches,
                       const SilentOutput& output);

// The text a silent start beside a running installer gives.
inline constexpr char kAlreadyRunningText[] = "另一个安装程序正在运行，本次安装未进行";

}  // namespace quenlet::app
