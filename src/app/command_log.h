// The commands of a table with each call recorded into the run's log
// (run_log.h): the command, its path arguments, its reply and its time.
// Without an open log they behave exactly as the commands they wrap.
#pragma once

#include <span>
#include <vector>

#include "app/dispatcher.h"

namespace quenlet::app {

std::vector<Command> logged_commands(std::span<const Command> commands);

}  // namespace quenlet::app
