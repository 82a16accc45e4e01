// quenlet-bench-install MODE DEST: times one run over the embedded payload.
//   install  the whole pipeline (install_with) with DEST as the chosen folder
//   extract  the archive reader alone (extract_payload) into DEST
// Prints the seconds the operation took; the script runs both side by side.
// With QUENLET_BENCH_STEPS set, an install also prints on stderr the seconds
// at which it made its changes on disk, to show where its time goes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/extract_payload.h"
#include "install/pipeline.h"
#include "platform/changes.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/wide.h"

namespace {
LARGE_INTEGER frequency, start;

constexpr const char* kChangeNames[] = {"make folder", "make file", "write",      "flush",
                                        "rename",      "remove",    "attributes", "registry value"};

// One line per run of changes of one kind (the unpacking makes thousands of
// files and writes): its first change and where.
void print_change(quenlet::platform::Change kind, std::wstring_view where) {
    static int last = -1;
    if (static_cast<int>(kind) == last) return;
    last = static_cast<int>(kind);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::string path = quenlet::platform::narrow(std::wstring(where));
    std::fprintf(stderr, "%8.4f %s %s\n",
                 static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart,
                 kChangeNames[static_cast<int>(kind)], path.c_str());
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: quenlet-bench-install install|extract DEST\n", stderr);
        return 2;
    }
    const std::wstring mode = argv[1];
    const std::wstring dest = argv[2];
    // The Start Menu link and the registry entry stay inside the bench's own places.
    SetEnvironmentVariableW(L"APPDATA", quenlet::platform::join_path(dest, L"appdata").c_str());

    LARGE_INTEGER end;
    QueryPerformanceFrequency(&frequency);
    if (std::getenv("QUENLET_BENCH_STEPS") != nullptr)
        quenlet::platform::set_change_watcher(print_change);
    QueryPerformanceCounter(&start);
    std::string error;
    if (mode == L"install") {
        quenlet::install::InstallSettings settings;
        settings.uninstall_key = L"Software\\QuenletBench\\Lumora";
        const auto result =
            quenlet::install::install_with(quenlet::platform::narrow(dest), settings);
        if (!result) error = result.error();
    } else if (mode == L"extract") {
        const auto result =
            quenlet::install::extract_payload(quenlet::platform::join_path(dest, L"lumora"));
        if (!result) error = result.error().text;
    } else {
        error = "unknown mode";
    }
    QueryPerformanceCounter(&end);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%.4f\n", static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    return 0;
}
