// The real command bodies of the installer, as the dispatcher's table.
#pragma once

#include "app/dispatcher.h"

namespace quenlet::app {

CommandBodies real_command_bodies();

}  // namespace quenlet::app
