#include "app/unattended.h"

#include <windows.h>

#include <objbase.h>

#include "app/commands.h"
#include "app/console.h"
#include "app/silent_install.h"
#include "install/product.h"
#include "platform/handle.h"
#include "shell/single_instance.h"

namespace quenlet::app {

bool silent_run_active() {
    platform::UniqueHandle held(
        OpenMutexW(SYNCHRONIZE, FALSE, install::product::kSilentRunName.utf16));
    return static_cast<bool>(held);
}

int run_unattended(const std::expected<Switches, std::string>& switches) {
    Console console;
    if (!switches) {
        console.err(switches.error());
        console.err(usage_text());
        return kExitBadCommandLine;
    }
    if (switches->mode == StartMode::usage) {
        console.out(usage_text());
        return kExitInstalled;
    }

    // Never beside the window or another silent run: both would unpack into
    // the same folders. A name held by an object of another kind is no start
    // of ours (see run), so it does not stop this one. The marker comes
    // first: a windowed start that finds the instance name taken finds it too.
    platform::UniqueHandle silent_marker(
        CreateMutexW(nullptr, FALSE, install::product::kSilentRunName.utf16));
    shell::InstanceClaim instance = shell::claim_instance(install::product::kInstanceName.utf16);
    if (instance.maybe_ours()) {
        console.err(kAlreadyRunningText);
        return kExitAlreadyRunning;
    }

    // The command bodies use COM (known folders), as on the window's command thread.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    const int code =
        run_silent_install(real_silent_engine(), *switches,
                           SilentOutput{[&console](std::string_view line) { console.out(line); },
                                        [&console](std::string_view line) { console.err(line); }});
    if (com) CoUninitialize();
    return code;
}

}  // namespace quenlet::app
