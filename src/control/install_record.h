// The commands that remember the chosen folder and propose it again.
#pragma once

#include <expected>
#include <string>

namespace quenlet::control {

// Writes the install record into the local application-data folder.
std::expected<std::string, std::string> save_install_path(const std::string& install_path);

// The recorded folder, else the local application-data folder, else "".
std::string get_default_install_path();

// The recorded folder alone: "" when there is no usable record.
std::string recorded_install_path();

// The local application-data folder, "" when the system gives none.
std::string local_app_data_path();

}  // namespace quenlet::control
