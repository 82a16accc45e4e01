// The real command bodies of the installer, as the dispatcher's table, and
// what the silent run reads besides.
#pragma once

#include <string>

#include "app/dispatcher.h"
#include "app/silent_install.h"
#include "install/product.h"

namespace quenlet::app {

CommandBodies real_command_bodies();

// Tests pass an uninstall key of their own.
SilentEngine real_silent_engine(
    const std::wstring& uninstall_key = std::wstring(install::product::kUninstallKey.wide()));

}  // namespace quenlet::app
