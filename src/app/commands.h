// The real bodies of the five commands, wired for the running installer.
#pragma once

#include "app/dispatcher.h"

namespace quenlet::app {

CommandBodies real_command_bodies();

}  // namespace quenlet::app
