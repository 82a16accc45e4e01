// Every change the installer makes on disk or in the registry passes one
// point first, named by its kind. Nothing in the installer watches it; tests
// do, to stop the process before the n-th change as a power cut would, and
// so to see what a crash at each moment leaves behind.
#pragma once

#include <cstdint>
#include <string_view>

namespace quenlet::platform {

enum class Change : uint8_t {
    make_folder,     // a folder is created
    make_file,       // a file is created or opened for replacing
    write_data,      // bytes go into a file
    flush,           // a file's bytes are made durable
    rename,          // a file or folder takes another name
    remove,          // a file or folder is deleted
    set_attributes,  // hidden, read-only and the like change
    registry,        // a registry value is written or a key deleted
};

// Called before each change, from whichever thread makes it; `where` names
// the item. One watcher per process; none by default.
using ChangeWatcher = void (*)(Change kind, std::wstring_view where);
void set_change_watcher(ChangeWatcher watcher);
void before_change(Change kind, std::wstring_view where);

}  // namespace quenlet::platform
