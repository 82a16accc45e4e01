// The installer's commands: the one table the page's calls and the silent run
// go through. A new command is one entry here, its body, and its page call.
#pragma once

#include <span>

#include "app/dispatcher.h"

namespace quenlet::app {

std::span<const Command> installer_commands();

}  // namespace quenlet::app
