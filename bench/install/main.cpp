// quenlet-bench-install MODE DEST: times one run over the embedded payload.
//   install  the whole pipeline (install_with) with DEST as the chosen folder
//   extract  the archive reader alone (extract_payload) into DEST
// Prints the seconds the operation took; the script runs both side by side.
// With QUENLET_BENCH_STEPS set, an install also prints on stderr the seconds
// at which it passed each of its steps, to show where its time goes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/extract_payload.h"
#include "install/pipeline.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"

namespace {
LARGE_INTEGER frequency, start;

// The reader passes one point per file; only the first of a run is shown.
void print_step(std::string_view point) {
    static std::string last;
    if (point == last) return;
    last = point;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::fprintf(stderr, "%8.4f %.*s\n",
                 static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart,
                 static_cast<int>(point.size()), point.data());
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
    if (std::getenv("QUENLET_BENCH_STEPS") != nullptr) quenlet::platform::set_step_hook(print_step);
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
        if (!result) error = result.error();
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
