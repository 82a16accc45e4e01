// Finds the installed WebView2 runtime and starts creating an environment
// from it: our own replacement for Microsoft's loader library.
#pragma once

#include <windows.h>

#include <expected>
#include <string>

#include "shell/webview2_abi.h"

namespace quenlet::shell {

struct RuntimeLocation {
    std::wstring dll_path;  // ...\EBWebView\x64\EmbeddedBrowserWebView.dll
    int runtime_type = 0;   // 0 installed Evergreen, 1 fixed version
};

// The runtime to use: the folder named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
// (fixed version), else the Evergreen runtime registered per machine, then per
// user. An unexpected HRESULT on failure; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
// means that no runtime is there.
std::expected<RuntimeLocation, HRESULT> find_webview2_runtime();

// Loads the runtime and asks it for an environment with the given user-data
// folder; `handler` receives it on this (STA) thread's message loop.
HRESULT create_webview2_environment(const RuntimeLocation& runtime,
                                    const std::wstring& user_data_folder,
                                    wv2::IEnvironmentCompletedHandler* handler);

}  // namespace quenlet::shell
