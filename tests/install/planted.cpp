// Stands in for a program or DLL that an attacker placed where a careless
// search would find it (beside the installer, in the current folder). Built
// as tasklist.exe and as a DLL; whichever runs appends its own name to the
// file named by QUENLET_PLANTED_MARKER, so a test can tell that it ran.
#include <windows.h>

namespace {

void mark() {
    wchar_t marker[MAX_PATH];
    if (!GetEnvironmentVariableW(L"QUENLET_PLANTED_MARKER", marker, MAX_PATH)) return;
    HANDLE file = CreateFileW(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    wchar_t self[MAX_PATH];
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&mark),
                       &module);
    const DWORD length = GetModuleFileNameW(module, self, MAX_PATH);
    char line[MAX_PATH * 3];
    const int size = WideCharToMultiByte(CP_UTF8, 0, self, static_cast<int>(length), line,
                                         sizeof line - 1, nullptr, nullptr);
    line[size] = '\n';
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(size + 1), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

#ifdef QUENLET_PLANTED_DLL
// The export the installer once imported from dwmapi.dll: without it a
// statically importing program would fail to start before DllMain ran.
extern "C" __declspec(dllexport) HRESULT WINAPI DwmExtendFrameIntoClientArea(HWND, const void*) {
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) mark();
    return TRUE;
}
#else
int main() {
    mark();
    // What a real tasklist prints for a running copy, so that a probe that
    // ran this would also answer wrongly.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "velmar.exe 42 Console 1 10,000 K\r\n", 34, &written,
              nullptr);
    return 0;
}
#endif
