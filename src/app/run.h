// The process's only routine. With no switch on the command line it sets up
// the shell and runs it until window "main" is closed, and returns 0, or 101
// on a start-up failure (whose one line goes to standard error). With
// switches it runs without a window (see unattended.h) and returns that
// run's exit code (silent_install.h).
#pragma once

namespace quenlet::app {

int run();

}  // namespace quenlet::app
