// The page's install sequence (the install, the desktop link, the record),
// ended abruptly the n-th time it passes a named point, as a power cut or a
// forced shutdown would end it: exit code 77.
// Arguments: <parent folder> <uninstall key> <point> <n>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "control/install_record.h"
#include "install/pipeline.h"
#include "install/shortcut.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace {

std::string stop_at;
int remaining = 0;

void stop_here(std::string_view point) {
    if (point == stop_at && --remaining == 0) TerminateProcess(GetCurrentProcess(), 77);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace quenlet;
    if (argc != 5) return 64;
    stop_at = platform::narrow(argv[3]);
    remaining = std::wcstol(argv[4], nullptr, 10);
    platform::set_step_hook(stop_here);
    const std::string parent = platform::narrow(argv[1]);
    const auto installed = install::install_with(
        parent, install::InstallSettings{.uninstall_key = argv[2], .progress = {}});
    if (!installed) return 1;
    if (!install::create_shortcut(*installed, "Lumora")) return 2;
    if (!control::save_install_path(parent)) return 3;
    return 0;
}
