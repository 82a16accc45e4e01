// One installation, as the page runs it (the install, the desktop link, the
// record) or as the silent run does, ended abruptly just before its n-th
// change on disk or in the registry, as a power cut would end it: exit code
// 77. With n = 0 it runs to its end and prints "changes <count>"; with a
// negative n it runs to its end quietly.
// Arguments: page|silent <parent folder> <uninstall key> <n>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/commands.h"
#include "app/silent_install.h"
#include "control/install_record.h"
#include "install/pipeline.h"
#include "install/shortcut.h"
#include "platform/changes.h"
#include "platform/wide.h"

namespace {

std::atomic<long> changes{0};
long stop_at = 0;

void count_change(quenlet::platform::Change, std::wstring_view) {
    if (++changes == stop_at) TerminateProcess(GetCurrentProcess(), 77);
}

int run_page(const std::string& parent, const std::wstring& key) {
    using namespace quenlet;
    const auto installed = install::install_with(
        parent, install::InstallSettings{.uninstall_key = key, .progress = {}});
    if (!installed) return 1;
    if (!install::create_shortcut(*installed, "Lumora")) return 2;
    if (!control::save_install_path(parent)) return 3;
    return 0;
}

int run_silent(const std::string& parent, const std::wstring& key) {
    using namespace quenlet::app;
    const auto ignore = [](std::string_view) {};
    return run_silent_install(real_silent_engine(key),
                              Switches{.mode = StartMode::silent, .folder = parent},
                              SilentOutput{ignore, ignore});
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace quenlet;
    if (argc != 5) return 64;
    const std::wstring mode = argv[1];
    stop_at = std::wcstol(argv[4], nullptr, 10);
    platform::set_change_watcher(count_change);
    const std::string parent = platform::narrow(argv[2]);
    const int code = mode == L"silent" ? run_silent(parent, argv[3]) : run_page(parent, argv[3]);
    if (stop_at == 0) std::printf("changes %ld\n", changes.load());
    return code;
}
