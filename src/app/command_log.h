// The commands of a table with each call recorded into the run's log
// (run_log.h): the command, its path arguments, its reply and its time.
// Without an open log they behave exactly as the commands they wrap.
#pragma once

#include <span>
#include <vector>

#include "app/dispatcher.h"
#include "app/silent_install.h"

namespace quenlet::app {

std::vector<Command> logged_commands(std::span<const Command> commands);

// The silent run's engine with its commands, and its installation (recorded
// as perform_install), recorded the same way.
SilentEngine logged_engine(SilentEngine engine);

}  // namespace quenlet::app
