// Removing the old application folder whole or not at all: an update must not
// leave the registered installation half deleted.
#pragma once

#include <expected>
#include <string>

#include "platform/fs.h"

namespace quenlet::install {

// Removes `install_folder`\Release, if there is one. Before anything goes, every item is
// checked for removal and the folder is moved aside inside the install
// folder (Windows refuses that while a file in it is open); a failure up to
// there leaves it as it was. A moved-aside copy that then cannot be removed
// stays for the next call, which removes such copies first.
std::expected<void, platform::RemoveError> remove_old_release(const std::wstring& install_folder);

}  // namespace quenlet::install
