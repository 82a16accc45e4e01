// Process entry of the installer: a windowed program; `run` reads the
// command line.
#include <windows.h>

#include "app/run.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // First of all: DLLs loaded from now on come from the system folder only,
    // never from this program's folder (a download folder where anything may
    // lie) or the current one. Static imports are system known DLLs only.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    return quenlet::app::run();
}
