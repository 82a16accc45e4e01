// Task dialog (common controls 6, bound through the manifest) with a link to
// Microsoft's download page that opens in the user's browser.
#include "shell/runtime_missing.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

namespace quenlet::shell {
namespace {

HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
    if (notification == TDN_HYPERLINK_CLICKED)
        ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr,
                      SW_SHOWNORMAL);
    return S_OK;
}

}  // namespace

void show_runtime_missing_dialog() {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"quenlet";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszMainInstruction = L"未找到 WebView2 Runtime（WebView2 Runtime was not found）";
    config.pszContent =
        L"运行本程序需要 Microsoft Edge WebView2 Runtime。请从 "
        L"<a href=\"https://developer.microsoft.com/microsoft-edge/webview2/\">"
        L"https://developer.microsoft.com/microsoft-edge/webview2/</a> 下载并安装。\n\n"
        L"如果已经安装过，它可能只为另一个用户帐户安装。";
    config.pfCallback = on_dialog_event;
    // Loaded at run time so that a missing common-controls 6 binding degrades
    // to a plain message box instead of a process that cannot start.
    using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    auto task_dialog = comctl ? reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(
                                    GetProcAddress(comctl, "TaskDialogIndirect")))
                              : nullptr;
    if (task_dialog && SUCCEEDED(task_dialog(&config, nullptr, nullptr, nullptr))) return;
    MessageBoxW(nullptr,
                L"未找到 WebView2 Runtime（WebView2 Runtime was not found）。\n"
                L"请从 https://developer.microsoft.com/microsoft-edge/webview2/ 下载并安装。\n"
                L"如果已经安装过，它可能只为另一个用户帐户安装。",
                L"quenlet", MB_OK | MB_ICONERROR);
}

}  // namespace quenlet::shell
