// The installer's commands: the one table the page's calls and the silent run
// go through. A new command is one entry here, its body, and its page call.
#pragma once

#include <span>
#include <string>

#include "app/dispatcher.h"
#include "app/silent_install.h"
#include "install/product.h"

namespace quenlet::app {

std::span<const Command> installer_commands();

// The silent run's engine: these commands and the real installation. Tests
// pass an uninstall key of their own.
SilentEngine real_silent_engine(
    const std::wstring& uninstall_key = std::wstring(install::product::kUninstallKey.wide()));

}  // namespace quenlet::app
