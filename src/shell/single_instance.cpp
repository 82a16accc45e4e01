#include "shell/single_instance.h"

#include "shell/webview_host.h"

namespace quenlet::shell {

InstanceClaim claim_instance(const wchar_t* name) {
    InstanceClaim claim;
    claim.name = platform::UniqueHandle(CreateMutexW(nullptr, FALSE, name));
    // No handle: the name is held by something that is not a mutex, so some
    // other program owns it, never a start of ours.
    claim.first = static_cast<bool>(claim.name) && GetLastError() != ERROR_ALREADY_EXISTS;
    return claim;
}

bool show_running_instance(DWORD wait_ms) {
    const DWORD own = GetCurrentProcessId();
    const ULONGLONG deadline = GetTickCount64() + wait_ms;
    for (;;) {
        HWND found = nullptr;
        while ((found = FindWindowExW(nullptr, found, kMainWindowClass, nullptr))) {
            DWORD pid = 0;
            GetWindowThreadProcessId(found, &pid);
            if (pid == own) continue;
            // Posted, not sent: a window of that class whose thread does
            // not answer (a stuck or a fake one) must not hold this start.
            if (IsIconic(found)) ShowWindowAsync(found, SW_RESTORE);
            SetForegroundWindow(found);
            return true;
        }
        if (GetTickCount64() >= deadline) return false;
        Sleep(100);
    }
}

}  // namespace quenlet::shell
