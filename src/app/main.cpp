// Process entry of the installer: a windowed program that reads no arguments.
#include <windows.h>

#include "app/run.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return quenlet::app::run();
}
