// Start-up: shell builder, the opener and dialog facilities, the command
// dispatcher, the application context (built on a thread with an 8 MiB
// stack), then the window's event loop.
#include "app/run.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/commands.h"
#include "app/dispatcher.h"
#include "app/grants.h"
#include "app/silent_install.h"
#include "app/switches.h"
#include "app/unattended.h"
#include "install/product.h"
#include "platform/error_text.h"
#include "platform/handle.h"
#include "platform/wide.h"
#include "shell/asset_resolver.h"
#include "shell/single_instance.h"
#include "shell/ui_bundle.h"
#include "shell/webview_host.h"

namespace quenlet::app {
namespace {

constexpr int kStartupFailure = kExitWindowStartFailed;
// How long a second start looks for the first one's window, which may still
// be on its way.
constexpr DWORD kFindWindowMs = 10000;
constexpr SIZE_T kContextStack = 8 * 1024 * 1024;

void report(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

struct ContextJob {
    std::optional<std::expected<AppContext, std::string>> result;
};

DWORD WINAPI build_context_thread(void* parameter) {
    static_cast<ContextJob*>(parameter)->result = build_app_context();
    return 0;
}

// SetThreadDescription is newer than the oldest systems we start on.
void name_thread(HANDLE thread, const wchar_t* name) {
    using SetDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    auto set_description = reinterpret_cast<SetDescriptionFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description) set_description(thread, name);
}

// Built on its own thread: the generated tables are large, and the main
// thread keeps the default 1 MiB stack.
std::expected<AppContext, std::string> build_context_on_large_stack(bool& thread_failed) {
    ContextJob job;
    platform::UniqueHandle thread(CreateThread(nullptr, kContextStack, build_context_thread, &job,
                                               STACK_SIZE_PARAM_IS_A_RESERVATION | CREATE_SUSPENDED,
                                               nullptr));
    if (!thread) {
        thread_failed = true;
        return std::unexpected("unable to create thread with 8MiB stack: " +
                               platform::system_error_text(GetLastError()));
    }
    name_thread(thread.get(), L"build application context");
    ResumeThread(thread.get());
    WaitForSingleObject(thread.get(), INFINITE);
    if (!job.result) return std::unexpected("the context thread ended without a result");
    return std::move(*job.result);
}

}  // namespace

int run() {
    // A start with no switch at all is the window; anything else is a silent
    // run, the usage, or a refusal.
    auto switches = parse_switches(reinterpret_cast<const char16_t*>(GetCommandLineW()));
    if (!switches || switches->mode != StartMode::window) return run_unattended(switches);

    // Two installers side by side would unpack into the same folders; a
    // second start hands over to the first and ends quietly. Any process may
    // take the name, though: when no window of ours turns up, the name's
    // holder is not an installer, and this start goes on as the only one
    // rather than let it keep the user from installing.
    shell::InstanceClaim instance = shell::claim_instance(install::product::kInstanceName.utf16);
    if (instance.maybe_ours()) {
        // A silent run has no window to hand over to; this start must not
        // install beside it either.
        if (silent_run_active()) {
            report(kAlreadyRunningText);
            return kExitAlreadyRunning;
        }
        if (shell::show_running_instance(kFindWindowMs)) return 0;
    }

    shell::ShellConfig config;
    // The command dispatcher takes every call that is not a shell operation.
    config.dispatch = [](std::string_view name, std::string_view args_json,
                         const InstallProgress& progress) {
        return dispatch(installer_commands(), name, args_json, progress);
    };

    bool thread_failed = false;
    auto context = build_context_on_large_stack(thread_failed);
    if (!context) {
        report(thread_failed ? context.error()
                             : "the generated application context failed during creation: " +
                                   context.error());
        return kStartupFailure;
    }

    const WindowEntry& window = *main_window(*context);
    config.window.title = platform::widen(window.title);
    config.window.width = window.width;
    config.window.height = window.height;
    config.window.icon_rgba = context->window_icon_rgba;
    config.window.icon_size = context->window_icon_size;
    config.start_url = context->start_url;
    config.serve_builtin = !context->dev_server;
    config.dev_tools = context->dev_server;
    // Grants apply to the page the window was made for: the built-in files,
    // or in a development build the development server standing in for them.
    config.app_origin = std::string(context->app_origin);
    config.is_granted = [](std::string_view name) { return is_granted(name); };
    config.serve = [](std::string_view uri) -> std::expected<shell::ServedResource, std::string> {
        auto asset = shell::serve(shell::ui_bundle(), uri);
        if (!asset) return std::unexpected(asset.error());
        return shell::ServedResource{std::move(asset->bytes), std::string(asset->content_type)};
    };

    if (auto ran = shell::run_shell(config); !ran) {
        report("error while running application: " + ran.error().text);
        return kStartupFailure;
    }
    return 0;
}

}  // namespace quenlet::app
