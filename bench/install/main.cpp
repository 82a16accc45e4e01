// quenlet-bench-install MODE DEST: times one run over the embedded payload.
//   install  the whole pipeline (install_with) with DEST as the chosen folder
//   extract  the archive reader alone (extract_payload) into DEST
// Prints the seconds the operation took; the script runs both side by side.
#include <windows.h>

#include <cstdio>
#include <string>

#include "install/extract_payload.h"
#include "install/pipeline.h"
#include "platform/path.h"
#include "platform/text.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: quenlet-bench-install install|extract DEST\n", stderr);
        return 2;
    }
    const std::wstring mode = argv[1];
    const std::wstring dest = argv[2];
    // The Start Menu link and the registry entry stay inside the bench's own places.
    SetEnvironmentVariableW(L"APPDATA", quenlet::platform::join_path(dest, L"appdata").c_str());

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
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
