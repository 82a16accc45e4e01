// Window "main" (its frameless behaviour is frameless_window.h): one
// WebView2 controller filling its client area, the built-in files served
// from memory and the page channel answered on this thread.
#include "shell/webview_host.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

#include "platform/error_text.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/wide.h"
#include "shell/com_callback.h"
#include "shell/command_executor.h"
#include "shell/frameless_window.h"
#include "shell/injected_script.h"
#include "shell/runtime_missing.h"
#include "shell/shell_operations.h"
#include "shell/subscription.h"
#include "shell/taskbar_button.h"
#include "shell/taskbar_progress.h"
#include "shell/webview2_loader.h"

#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace quenlet::shell {
namespace {

using platform::narrow;
using platform::widen;

constexpr const wchar_t* kWindowClass = kMainWindowClass;
// Posted by the command thread: lparam owns a std::string to send the page.
constexpr UINT kDeliverMessage = WM_APP + 1;
// Posted by the command thread: lparam owns a std::function to run here.
constexpr UINT kRunMessage = WM_APP + 2;
constexpr int kIconResource = 32512;

using platform::hresult_text;

// Takes a string WebView2 allocated and frees it.
std::string take_string(LPWSTR text) {
    if (!text) return {};
    std::string result = narrow(text);
    CoTaskMemFree(text);
    return result;
}

using EnvironmentCompleted =
    ComCallback<wv2::IEnvironmentCompletedHandler, wv2::kIidEnvironmentCompletedHandler, HRESULT,
                wv2::ICoreWebView2Environment*>;
using ControllerCompleted =
    ComCallback<wv2::IControllerCompletedHandler, wv2::kIidControllerCompletedHandler, HRESULT,
                wv2::ICoreWebView2Controller*>;
using ScriptAdded = ComCallback<wv2::IAddScriptCompletedHandler, wv2::kIidAddScriptCompletedHandler,
                                HRESULT, LPCWSTR>;
using ResourceRequested =
    ComCallback<wv2::IWebResourceRequestedHandler, wv2::kIidWebResourceRequestedHandler,
                wv2::ICoreWebView2*, wv2::ICoreWebView2WebResourceRequestedEventArgs*>;
using MessageReceived =
    ComCallback<wv2::IWebMessageReceivedHandler, wv2::kIidWebMessageReceivedHandler,
                wv2::ICoreWebView2*, wv2::ICoreWebView2WebMessageReceivedEventArgs*>;
using NewWindowRequested =
    ComCallback<wv2::INewWindowRequestedHandler, wv2::kIidNewWindowRequestedHandler,
                wv2::ICoreWebView2*, wv2::ICoreWebView2NewWindowRequestedEventArgs*>;
using BrowserExited =
    ComCallback<wv2::IBrowserProcessExitedHandler, wv2::kIidBrowserProcessExitedHandler,
                wv2::ICoreWebView2Environment*, wv2::ICoreWebView2BrowserProcessExitedEventArgs*>;

// After the window has closed: how long the runtime's browser processes get
// to let go of the data folder, and its removal to succeed. The process ends
// then whatever they do.
constexpr ULONGLONG kDataFolderLimitMs = 5000;

class Host {
  public:
    explicit Host(const ShellConfig& config)
        : config_(config),
          executor_(
              [this](std::string message) { post_to_ui(std::move(message)); },
              // Command bodies use COM (known folders); the thread
              // pumps no messages, so it joins the multithreaded apartment.
              [this] { worker_com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); },
              [this] {
                  if (worker_com_) CoUninitialize();
              }) {}
    ~Host() {
        if (icon_) DestroyIcon(icon_);
    }

    std::expected<void, ShellError> create_window();
    HRESULT start_webview(const RuntimeLocation& runtime, const std::wstring& user_data_folder);
    std::optional<ShellError> error() const { return error_; }
    // After the event loop: pumps messages (the runtime reports on this
    // thread) until its browser processes have exited or `deadline` passes.
    void wait_for_browser_exit(ULONGLONG deadline);

  private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void fail(std::string text, bool runtime_missing = false);
    void fit_webview();
    HRESULT on_environment(HRESULT result, wv2::ICoreWebView2Environment* environment);
    HRESULT on_controller(HRESULT result, wv2::ICoreWebView2Controller* controller);
    HRESULT on_resource_requested(wv2::ICoreWebView2WebResourceRequestedEventArgs* args);
    HRESULT on_message(wv2::ICoreWebView2WebMessageReceivedEventArgs* args);
    HRESULT on_new_window(wv2::ICoreWebView2NewWindowRequestedEventArgs* args);
    std::string run_command(const PageCall& call);
    void post_to_ui(std::string message);
    void run_on_ui(std::function<void()> job);
    void deliver(LPARAM message);

    const ShellConfig& config_;
    // Where the command thread posts replies and events: the window while
    // it exists. Written by the UI thread only.
    std::atomic<HWND> post_target_ = nullptr;
    bool close_pending_ = false;
    bool worker_com_ = false;  // command thread only
    HWND window_ = nullptr;
    HICON icon_ = nullptr;
    Com<wv2::ICoreWebView2Environment> environment_;
    // The page's events on the web view, ended before it is closed.
    Subscription page_events_[3];
    // Told when the runtime's browser processes have exited.
    Subscription browser_exit_;
    bool browser_exited_ = false;
    Com<wv2::ICoreWebView2Controller> controller_;
    Com<wv2::ICoreWebView2> webview_;
    std::optional<ShellError> error_;
    // The taskbar button follows the page's install flow (window thread only).
    std::optional<TaskbarButton> button_;
    TaskbarProgress taskbar_{[this](const TaskbarView& view) {
        if (button_) button_->show(view);
    }};
    // Sent by the shell when it has made the window's button.
    const UINT button_created_ = RegisterWindowMessageW(L"TaskbarButtonCreated");
    // Last member: destroyed first, so its thread has ended before anything
    // it uses goes away.
    CommandExecutor executor_;
};

std::expected<void, ShellError> Host::create_window() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    window_class.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&window_class))
        return std::unexpected(ShellError{"cannot register the window class: " +
                                          platform::system_error_text(GetLastError())});

    // A normal overlapped window keeps snapping, sizing, minimize/maximize
    // animations and the shadow; WM_NCCALCSIZE takes its caption away.
    const DWORD style = WS_OVERLAPPEDWINDOW;
    window_ = CreateWindowExW(0, kWindowClass, config_.window.title.c_str(), style, CW_USEDEFAULT,
                              CW_USEDEFAULT, config_.window.width, config_.window.height, nullptr,
                              nullptr, instance, this);
    if (!window_)
        return std::unexpected(
            ShellError{"cannot create window: " + platform::system_error_text(GetLastError())});
    post_target_ = window_;
    button_.emplace(window_);

    icon_ = icon_from_rgba(config_.window.icon_rgba, config_.window.icon_size);
    if (icon_) {
        SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    }
    place_frameless(window_, config_.window.width, config_.window.height);
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetForegroundWindow(window_);
    SetFocus(window_);
    return {};
}

HRESULT Host::start_webview(const RuntimeLocation& runtime, const std::wstring& user_data_folder) {
    return create_webview2_environment(
        runtime, user_data_folder,
        callback<EnvironmentCompleted>([this](HRESULT result,
                                              wv2::ICoreWebView2Environment* environment) {
            return on_environment(result, environment);
        }).get());
}

void Host::fail(std::string text, bool runtime_missing) {
    if (!error_) error_ = ShellError{std::move(text), runtime_missing};
    if (window_) DestroyWindow(window_);
}

HRESULT Host::on_environment(HRESULT result, wv2::ICoreWebView2Environment* environment) {
    if (FAILED(result) || !environment) {
        bool missing = result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        if (missing) show_runtime_missing_dialog();
        fail("WebView2 environment could not be created: " + hresult_text(result), missing);
        return S_OK;
    }
    // The browser processes hold the data folder until they have exited;
    // a runtime too old to say so gets the folder removal's retries instead.
    Com<wv2::ICoreWebView2Environment5> environment5;
    if (SUCCEEDED(environment->QueryInterface(wv2::kIidEnvironment5,
                                              reinterpret_cast<void**>(environment5.out()))))
        browser_exit_ = subscribe<BrowserExited>(
            environment5.get(), &wv2::ICoreWebView2Environment5::add_BrowserProcessExited,
            &wv2::ICoreWebView2Environment5::remove_BrowserProcessExited,
            [this](wv2::ICoreWebView2Environment*,
                   wv2::ICoreWebView2BrowserProcessExitedEventArgs*) {
                browser_exited_ = true;
                return S_OK;
            });
    if (!window_) return S_OK;  // closed while the runtime was starting
    environment->AddRef();
    environment_ = Com<wv2::ICoreWebView2Environment>(environment);
    HRESULT hr = environment_->CreateCoreWebView2Controller(
        window_, callback<ControllerCompleted>([this](HRESULT outcome,
                                                      wv2::ICoreWebView2Controller* controller) {
                     return on_controller(outcome, controller);
                 }).get());
    if (FAILED(hr)) fail("WebView2 controller could not be created: " + hresult_text(hr));
    return S_OK;
}

HRESULT Host::on_controller(HRESULT result, wv2::ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller) {
        fail("WebView2 controller could not be created: " + hresult_text(result));
        return S_OK;
    }
    if (!window_) {
        // The window was closed while the controller was on its way: its
        // parent is gone, so it is closed at once instead of being set up.
        controller->Close();
        return S_OK;
    }
    controller->AddRef();
    controller_ = Com<wv2::ICoreWebView2Controller>(controller);
    HRESULT hr = controller_->get_CoreWebView2(webview_.out());
    if (FAILED(hr) || !webview_) {
        fail("WebView2 has no web view: " + hresult_text(hr));
        return S_OK;
    }

    Com<wv2::ICoreWebView2Settings> settings;
    if (SUCCEEDED(webview_->get_Settings(settings.out())) && settings) {
        settings->put_IsScriptEnabled(TRUE);
        settings->put_IsWebMessageEnabled(TRUE);
        settings->put_IsZoomControlEnabled(FALSE);
        settings->put_AreDevToolsEnabled(config_.dev_tools);
        settings->put_AreDefaultContextMenusEnabled(config_.dev_tools);
        Com<wv2::ICoreWebView2Settings3> settings3;
        if (SUCCEEDED(settings->QueryInterface(wv2::kIidSettings3,
                                               reinterpret_cast<void**>(settings3.out()))))
            settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }

    if (config_.serve_builtin) {
        page_events_[0] = subscribe<ResourceRequested>(
            webview_.get(), &wv2::ICoreWebView2::add_WebResourceRequested,
            &wv2::ICoreWebView2::remove_WebResourceRequested,
            [this](wv2::ICoreWebView2*, wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
                return on_resource_requested(args);
            });
        webview_->AddWebResourceRequestedFilter(widen(config_.app_origin + "/*").c_str(),
                                                wv2::kContextAll);
    }
    page_events_[1] = subscribe<MessageReceived>(
        webview_.get(), &wv2::ICoreWebView2::add_WebMessageReceived,
        &wv2::ICoreWebView2::remove_WebMessageReceived,
        [this](wv2::ICoreWebView2*, wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
            return on_message(args);
        });
    page_events_[2] = subscribe<NewWindowRequested>(
        webview_.get(), &wv2::ICoreWebView2::add_NewWindowRequested,
        &wv2::ICoreWebView2::remove_NewWindowRequested,
        [this](wv2::ICoreWebView2*, wv2::ICoreWebView2NewWindowRequestedEventArgs* args) {
            return on_new_window(args);
        });

    webview_->AddScriptToExecuteOnDocumentCreated(
        widen(kInjectedScript).c_str(),
        callback<ScriptAdded>([](HRESULT, LPCWSTR) { return S_OK; }).get());

    fit_webview();
    controller_->put_IsVisible(TRUE);
    hr = webview_->Navigate(widen(config_.start_url).c_str());
    if (FAILED(hr)) {
        fail("cannot open " + config_.start_url + ": " + hresult_text(hr));
        return S_OK;
    }
    controller_->MoveFocus(wv2::kFocusProgrammatic);
    return S_OK;
}

HRESULT Host::on_resource_requested(wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
    // Every request under the app origin gets an answer from here: one left
    // without a response goes to the network, where the origin's host name
    // resolves to this machine, and whatever listens there would then be
    // served as the app's own page, with its grants.
    Com<wv2::ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    std::expected<ServedResource, std::string> served = std::unexpected("no address");
    if (SUCCEEDED(args->get_Request(request.out())) && request && SUCCEEDED(request->get_Uri(&uri)))
        served = config_.serve(take_string(uri));
    const Com<IStream> stream(
        served ? SHCreateMemStream(served->bytes.data(), static_cast<UINT>(served->bytes.size()))
               : nullptr);
    Com<wv2::ICoreWebView2WebResourceResponse> response;
    HRESULT hr = S_OK;
    if (stream) {
        std::wstring headers = L"Content-Type: " + widen(served->content_type);
        hr = environment_->CreateWebResourceResponse(stream.get(), 200, L"OK", headers.c_str(),
                                                     response.out());
    } else if (served) {
        hr = environment_->CreateWebResourceResponse(nullptr, 500, L"Internal Server Error", L"",
                                                     response.out());
    } else {
        hr = environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"",
                                                     response.out());
    }
    if (FAILED(hr) || !response) return FAILED(hr) ? hr : E_FAIL;
    return args->put_Response(response.get());
}

HRESULT Host::on_message(wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    LPWSTR json = nullptr;
    if (FAILED(args->get_Source(&source))) return S_OK;
    const std::string source_address = take_string(source);
    if (FAILED(args->get_WebMessageAsJson(&json))) return S_OK;
    ChannelRoutes routes{config_.app_origin, config_.is_granted,
                         [this](std::string_view name, std::string_view args_json) {
                             return run_shell_operation(window_, name, args_json);
                         }};
    Routing routing = route_page_message(take_string(json), source_address, routes);
    if (routing.command) {
        taskbar_.command_started(routing.command->cmd);
        executor_.submit([this, call = std::move(*routing.command)] { return run_command(call); });
    }
    if (routing.reply && webview_) webview_->PostWebMessageAsJson(widen(*routing.reply).c_str());
    return S_OK;
}

// On the command thread. The taskbar hears of progress and of the outcome
// just before the page does.
std::string Host::run_command(const PageCall& call) {
    install::InstallProgress progress = [this](uint64_t written, uint64_t total) {
        post_to_ui(install_progress_json(written, total));
        run_on_ui([this, written, total] { taskbar_.progress(written, total); });
    };
    bool ok = false;
    std::string reply;
    try {
        const auto result = config_.dispatch(call.cmd, call.args_json, progress);
        ok = result && *result;
        reply = command_reply_json(call, result);
    } catch (const std::exception& error) {
        // Bodies return errors as values; this is the last guard, so that
        // the page's call still settles.
        reply =
            reply_json(call.id, reply_error("Command " + call.cmd + " failed: " + error.what()));
    }
    run_on_ui([this, name = call.cmd, ok] { taskbar_.command_replied(name, ok); });
    return reply;
}

// Any thread: the message travels through the window's queue, so replies
// and events reach the page in the order they were made.
void Host::post_to_ui(std::string message) {
    auto* owned = new std::string(std::move(message));
    HWND target = post_target_;
    if (!target || !PostMessageW(target, kDeliverMessage, 0, reinterpret_cast<LPARAM>(owned)))
        delete owned;
}

// Any thread, in the same queue as post_to_ui.
void Host::run_on_ui(std::function<void()> job) {
    auto* owned = new std::function<void()>(std::move(job));
    HWND target = post_target_;
    if (!target || !PostMessageW(target, kRunMessage, 0, reinterpret_cast<LPARAM>(owned)))
        delete owned;
}

void Host::deliver(LPARAM message) {
    std::unique_ptr<std::string> owned(reinterpret_cast<std::string*>(message));
    if (webview_) webview_->PostWebMessageAsJson(widen(*owned).c_str());
    // A close asked for while a command ran takes effect once it has returned.
    if (close_pending_ && !executor_.running()) DestroyWindow(window_);
}

HRESULT Host::on_new_window(wv2::ICoreWebView2NewWindowRequestedEventArgs* args) {
    // Never a second window: addresses for the system's handler go there,
    // everything else is dropped.
    args->put_Handled(TRUE);
    LPWSTR uri = nullptr;
    if (SUCCEEDED(args->get_Uri(&uri))) {
        std::string address = take_string(uri);
        if (is_openable_url(address)) open_with_system(address);
    }
    return S_OK;
}

void Host::fit_webview() {
    if (!controller_) return;
    RECT client{};
    GetClientRect(window_, &client);
    client.top = std::min(client.bottom, client.top + top_band(window_));
    controller_->put_Bounds(client);
}

LRESULT CALLBACK Host::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* host = static_cast<Host*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        host->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
    }
    auto* host = reinterpret_cast<Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!host) return DefWindowProcW(window, message, wparam, lparam);
    return host->handle(message, wparam, lparam);
}

LRESULT Host::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    if (auto handled = handle_frame_message(window_, message, wparam, lparam)) return *handled;
    if (message == button_created_ && button_created_ != 0) {
        if (button_) button_->recreated();
        return 0;
    }
    switch (message) {
        case WM_SIZE:
            if (controller_) {
                controller_->put_IsVisible(wparam != SIZE_MINIMIZED);
                if (wparam != SIZE_MINIMIZED) fit_webview();
            }
            return 0;
        case WM_MOVE:
            if (controller_) controller_->NotifyParentWindowPositionChanged();
            return 0;
        case WM_SETFOCUS:
            if (controller_) controller_->MoveFocus(wv2::kFocusProgrammatic);
            return 0;
        case kDeliverMessage:
            deliver(lparam);
            return 0;
        case kRunMessage: {
            const std::unique_ptr<std::function<void()>> job(
                reinterpret_cast<std::function<void()>*>(lparam));
            (*job)();
            return 0;
        }
        case WM_CLOSE:
            // Closing waits for a running command to return (see deliver);
            // the commands still waiting are dropped.
            if (executor_.stop()) {
                close_pending_ = true;
                return 0;
            }
            break;
        case WM_DESTROY:
            post_target_ = nullptr;
            button_.reset();
            for (Subscription& events : page_events_) events.reset();
            if (controller_) controller_->Close();
            webview_.reset();
            controller_.reset();
            environment_.reset();
            window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

void Host::wait_for_browser_exit(ULONGLONG deadline) {
    if (!browser_exit_) return;
    for (ULONGLONG now = GetTickCount64(); !browser_exited_ && now < deadline;
         now = GetTickCount64()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    browser_exit_.reset();
}

// The runtime's profile and cache, %LOCALAPPDATA%\quenlet\WebView2: made
// for the window and removed after it (remove_data_folder).
struct DataFolder {
    std::wstring parent;  // ...\quenlet
    std::wstring path;    // ...\quenlet\WebView2
};

std::expected<DataFolder, std::string> make_data_folder() {
    auto local = platform::known_folder_path(FOLDERID_LocalAppData);
    if (!local)
        return std::unexpected("cannot find the local application-data folder: " +
                               hresult_text(local.error()));
    DataFolder folder{*local + L"\\quenlet", *local + L"\\quenlet\\WebView2"};
    if (auto made = platform::create_directories(folder.path); !made)
        return std::unexpected("cannot create " + narrow(folder.path) + ": " + made.error().text());
    return folder;
}

// Nothing of the web view outlives the installer: the data folder goes (a
// link in its place is removed, never followed), "quenlet" too when nothing
// else is in it. Files still held at `deadline` stay where they are.
void remove_data_folder(const DataFolder& folder, ULONGLONG deadline) {
    // The loop keeps its own deadline: the file layer's wait for a passing
    // hold would stretch it by its whole limit.
    while (platform::path_exists(folder.path) &&
           !platform::remove_tree(folder.path, /*wait_out_holds=*/false)) {
        if (GetTickCount64() >= deadline) return;
        Sleep(100);
    }
    RemoveDirectoryW(folder.parent.c_str());
}

// The window's whole life, from its creation to the end of its event loop
// and of the runtime's browser processes.
std::expected<void, ShellError> run_window(const ShellConfig& config,
                                           const RuntimeLocation& runtime,
                                           const std::wstring& data_folder, ULONGLONG& closed_at) {
    auto host = std::make_unique<Host>(config);
    closed_at = GetTickCount64();
    if (auto created = host->create_window(); !created) return created;
    if (HRESULT hr = host->start_webview(runtime, data_folder); FAILED(hr))
        return std::unexpected(
            ShellError{"WebView2 environment could not be created: " + hresult_text(hr)});

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    closed_at = GetTickCount64();
    host->wait_for_browser_exit(closed_at + kDataFolderLimitMs);
    if (auto error = host->error()) return std::unexpected(*error);
    return {};
}

}  // namespace

std::expected<void, ShellError> run_shell(const ShellConfig& config) {
    set_dpi_awareness();
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) return std::unexpected(ShellError{"COM start-up failed: " + hresult_text(hr)});

    auto runtime = find_webview2_runtime();
    if (!runtime) {
        if (runtime.error() == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
            show_runtime_missing_dialog();
            return std::unexpected(ShellError{"WebView2 Runtime not found", true});
        }
        return std::unexpected(ShellError{"WebView2 Runtime: " + hresult_text(runtime.error())});
    }
    auto folder = make_data_folder();
    if (!folder) return std::unexpected(ShellError{folder.error()});
    ULONGLONG closed_at = 0;
    auto ran = run_window(config, *runtime, folder->path, closed_at);
    remove_data_folder(*folder, closed_at + kDataFolderLimitMs);
    return ran;
}

}  // namespace quenlet::shell
