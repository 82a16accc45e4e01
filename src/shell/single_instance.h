// One installer per user session: the first start holds a named object in
// the session's local namespace; a later start hands over to its window.
#pragma once

#include <windows.h>

#include "platform/handle.h"

namespace quenlet::shell {

// Held for the life of the process by the first start.
struct InstanceClaim {
    platform::UniqueHandle name;
    bool first = false;
    // Another process holds the name as a mutex, as a start of ours would;
    // false when it is first, or when the name is taken by an object of
    // another kind (then no start of ours holds it).
    bool maybe_ours() const { return !first && static_cast<bool>(name); }
};

// Claims `name` (e.g. L"Local\\..."). Not first when another process holds
// the name, also when the name is taken by an object of another kind.
InstanceClaim claim_instance(const wchar_t* name);

// Brings the running installer's window to the front, restoring it when
// minimized. Waits up to `wait_ms` for it to appear (the other start may
// still be opening it); false when none appears.
bool show_running_instance(DWORD wait_ms);

}  // namespace quenlet::shell
