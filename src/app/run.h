// The process's only routine: sets up the shell and runs it until window
// "main" is closed. Returns the process exit code (0, or 101 on a start-up
// failure, whose one line goes to standard error).
#pragma once

namespace quenlet::app {

int run();

}  // namespace quenlet::app
