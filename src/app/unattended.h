// The starts that open no window: the silent installation, the usage text and
// the refusal of a command line it cannot read. Windows only.
#pragma once

#include <expected>
#include <string>

#include "app/switches.h"

namespace quenlet::app {

// A silent installation is running in this session.
bool silent_run_active();

// Everything but the window's start; answers the process exit code.
int run_unattended(const std::expected<Switches, std::string>& switches);

}  // namespace quenlet::app
