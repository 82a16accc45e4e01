// A stand-in for the WebView2 runtime, for tests of the shell under Wine.
// It exports the creation entry of EmbeddedBrowserWebView.dll and answers
// just the slots the shell uses. Its vtables are plain arrays filled by slot
// number, written from the published slot tables independently of the
// shell's own declarations: a slot the shell calls that is not served here
// lands in a trap that logs "unexpected slot". The script it plays after
// Navigate: three resource requests, then page messages, the last of which
// closes the window. Every observation goes, one per line, to the file named
// by QUENLET_STANDIN_LOG. Like the real runtime's browser, it writes into the
// data folder and holds a file there open until, some time after the
// controller was closed (QUENLET_STANDIN_EXIT_DELAY_MS, default 300), it
// reports that its browser has exited.
#include <windows.h>

#include <objidl.h>

#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "standin_log.h"

namespace {

// ---- log ----------------------------------------------------------------

std::string utf8(const wchar_t* text) {
    if (!text) return "(null)";
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

LPWSTR co_string(const std::wstring& text) {
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
    return out;
}

// ---- objects: a vtable pointer, a count, and what each object needs --------

struct Object {
    void** vtable;
    ULONG refs = 1;
};

using Fn = void*;
template <typename F>
Fn fn(F f) {
    return reinterpret_cast<Fn>(f);
}

template <int kInterface, int kSlot>
HRESULT STDMETHODCALLTYPE trap(void*) {
    static const char* names[] = {"Environment", "Controller",   "WebView",
                                  "Settings",    "ResourceArgs", "Request",
                                  "Response",    "MessageArgs",  "BrowserExitArgs"};
    log_line(std::string("unexpected slot ") + std::to_string(kSlot) + " of " + names[kInterface]);
    return E_NOTIMPL;
}

template <int kInterface, size_t kSlots, size_t... kIndex>
std::array<Fn, kSlots> traps(std::index_sequence<kIndex...>) {
    return {fn(&trap<kInterface, static_cast<int>(kIndex)>)...};
}

// Reference counts: an object we hand out as an out value starts with the
// caller's one reference; one we pass in keeps ours. Any other count after
// the shell is done with it is a leak or an over-release.
void check_refs(const Object* object, ULONG expected, const char* what) {
    if (object->refs != expected)
        log_line(std::string("refcount wrong: ") + what + " has " + std::to_string(object->refs) +
                 ", expected " + std::to_string(expected));
}

// Set once the shell closed the controller: it must not use the web view after.
bool controller_closed = false;
void check_open(const char* what) {
    if (controller_closed) log_line(std::string("used after Close: ") + what);
}

HRESULT STDMETHODCALLTYPE query_any(Object* self, REFIID, void** out) {
    // The shell asks only for interfaces these objects carry in one vtable.
    *out = self;
    ++self->refs;
    return S_OK;
}
ULONG STDMETHODCALLTYPE add_ref(Object* self) {
    return ++self->refs;
}
ULONG STDMETHODCALLTYPE release(Object* self) {
    if (self->refs == 0) {
        log_line("refcount wrong: released past zero");
        return 0;
    }
    return --self->refs;
}  // kept for the run

template <int kInterface, size_t kSlots>
void** make_vtable(std::initializer_list<std::pair<int, Fn>> slots) {
    auto* table =
        new std::array<Fn, kSlots>(traps<kInterface, kSlots>(std::make_index_sequence<kSlots>()));
    (*table)[0] = fn(&query_any);
    (*table)[1] = fn(&add_ref);
    (*table)[2] = fn(&release);
    for (auto [slot, f] : slots) (*table)[static_cast<size_t>(slot)] = f;
    return table->data();
}

// A handler the shell gave us: slot 3 of its vtable is Invoke.
template <typename... Args>
HRESULT invoke(void* handler, Args... args) {
    auto** vtable = *static_cast<void***>(handler);
    auto call = reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*, Args...)>(vtable[3]);
    return call(handler, args...);
}
void add_ref_foreign(void* object) {
    auto** vtable = *static_cast<void***>(object);
    reinterpret_cast<ULONG(STDMETHODCALLTYPE*)(void*)>(vtable[1])(object);
}

// Published ids of the handlers the shell gives us.
constexpr GUID kEnvironmentCompletedId = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
constexpr GUID kControllerCompletedId = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
constexpr GUID kAddScriptCompletedId = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
constexpr GUID kResourceRequestedId = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
constexpr GUID kMessageReceivedId = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
constexpr GUID kNewWindowRequestedId = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
constexpr GUID kBrowserExitedId = {
    0xfa504257, 0xa216, 0x4911, {0xa8, 0x60, 0xfe, 0x88, 0x25, 0x71, 0x28, 0x61}};
constexpr GUID kNavigationStartingId = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
constexpr GUID kSomeOtherId = {
    0x00020400, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};  // IDispatch

// A handler answers QueryInterface for IUnknown and its own id with itself
// (counted), and for anything else with E_NOINTERFACE and a null pointer.
void check_handler(void* handler, const GUID& own_id, const char* name) {
    auto** vtable = *static_cast<void***>(handler);
    auto query = reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*, REFIID, void**)>(vtable[0]);
    auto release_foreign = reinterpret_cast<ULONG(STDMETHODCALLTYPE*)(void*)>(vtable[2]);
    for (const GUID* id : {&IID_IUnknown, &own_id}) {
        void* out = nullptr;
        if (query(handler, *id, &out) != S_OK || out != handler) {
            log_line(std::string("handler ") + name + " does not answer QueryInterface");
            continue;
        }
        release_foreign(out);
    }
    void* out = handler;
    if (query(handler, kSomeOtherId, &out) != E_NOINTERFACE || out != nullptr)
        log_line(std::string("handler ") + name + " answers a foreign id");
    log_line(std::string("handler ") + name + " checked");
}

// ---- the script's steps, run one per timer tick on the shell's thread -----

std::deque<std::function<void()>> steps;
// Set while a call waits for its reply: a modal dialog runs its own message
// loop, and the page would not go on before the reply either.
std::string awaited_reply;
// The reply that ended the last such wait.
std::string last_reply;
void CALLBACK run_step(HWND, UINT, UINT_PTR, DWORD) {
    if (steps.empty() || !awaited_reply.empty()) return;
    auto step = std::move(steps.front());
    steps.pop_front();
    step();
}
void later(std::function<void()> step) {
    static bool timer = false;
    if (!timer) timer = SetTimer(nullptr, 0, 20, run_step) != 0;
    steps.push_back(std::move(step));
}

// ---- Response / Request / event args --------------------------------------

struct Response : Object {
    int status = 0;
    std::string headers;
    std::string body;
};
struct Request : Object {
    std::wstring uri;
    bool uri_fails = false;
};
struct ResourceArgs : Object {
    Request* request = nullptr;
    Response* response = nullptr;
};
struct MessageArgs : Object {
    std::wstring source;
    std::wstring json;
};

HRESULT STDMETHODCALLTYPE request_get_uri(Request* self, LPWSTR* out) {
    if (self->uri_fails) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    *out = co_string(self->uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE request_get_method(Request*, LPWSTR* out) {
    *out = co_string(L"GET");
    return S_OK;
}
HRESULT STDMETHODCALLTYPE args_get_request(ResourceArgs* self, Object** out) {
    *out = self->request;
    ++self->request->refs;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE args_put_response(ResourceArgs* self, Response* response) {
    self->response = response;
    ++response->refs;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE message_get_source(MessageArgs* self, LPWSTR* out) {
    *out = co_string(self->source);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE message_get_json(MessageArgs* self, LPWSTR* out) {
    *out = co_string(self->json);
    return S_OK;
}

// ---- WebView, Settings, Controller, Environment --------------------------

struct WebView : Object {
    void* resource_handler = nullptr;
    void* message_handler = nullptr;
    std::vector<std::wstring> filters;
};
struct Controller : Object {
    WebView* webview = nullptr;
    HWND parent = nullptr;
};
struct Environment : Object {};

WebView* the_webview = nullptr;
HWND the_window = nullptr;

template <int kSlot>
HRESULT STDMETHODCALLTYPE settings_put(Object*, BOOL value) {
    static const char* names[] = {"",
                                  "",
                                  "",
                                  "",
                                  "IsScriptEnabled",
                                  "",
                                  "IsWebMessageEnabled",
                                  "",
                                  "AreDefaultScriptDialogsEnabled",
                                  "",
                                  "IsStatusBarEnabled",
                                  "",
                                  "AreDevToolsEnabled",
                                  "",
                                  "AreDefaultContextMenusEnabled",
                                  "",
                                  "",
                                  "",
                                  "IsZoomControlEnabled",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "AreBrowserAcceleratorKeysEnabled"};
    log_line(std::string("setting ") + names[kSlot] + "=" + std::to_string(value));
    return S_OK;
}

Object* make_settings() {
    auto* settings = new Object{};
    settings->vtable = make_vtable<3, 25>({{4, fn(&settings_put<4>)},
                                           {6, fn(&settings_put<6>)},
                                           {8, fn(&settings_put<8>)},
                                           {10, fn(&settings_put<10>)},
                                           {12, fn(&settings_put<12>)},
                                           {14, fn(&settings_put<14>)},
                                           {18, fn(&settings_put<18>)},
                                           {24, fn(&settings_put<24>)}});
    return settings;
}

std::string last_body;

// The first module the entry document refers to, as the page would load it.
// Stylesheets under the same folder may come first: the path is the quoted
// value that ends in ".js".
std::wstring first_module(const std::string& html) {
    for (size_t start = html.find("/_app/immutable/"); start != std::string::npos;
         start = html.find("/_app/immutable/", start + 1)) {
        size_t end = html.find('"', start);
        if (end == std::string::npos) break;
        std::string path = html.substr(start, end - start);
        if (path.ends_with(".js")) return std::wstring(path.begin(), path.end());
    }
    return L"/no-module-in-page.js";
}

void request_resource(const std::wstring& uri, bool uri_fails = false) {
    bool filtered = false;
    for (const std::wstring& filter : the_webview->filters)
        if (filter.size() > 1 && filter.back() == L'*' &&
            uri.compare(0, filter.size() - 1, filter, 0, filter.size() - 1) == 0)
            filtered = true;
    if (!filtered || !the_webview->resource_handler) {
        log_line("resource " + utf8(uri.c_str()) + " not filtered");
        return;
    }
    auto* request = new Request{};
    request->vtable = make_vtable<5, 10>({{3, fn(&request_get_uri)}, {5, fn(&request_get_method)}});
    request->uri = uri;
    request->uri_fails = uri_fails;
    auto* args = new ResourceArgs{};
    args->vtable = make_vtable<4, 8>({{3, fn(&args_get_request)}, {5, fn(&args_put_response)}});
    args->request = request;
    invoke(the_webview->resource_handler, static_cast<void*>(the_webview),
           static_cast<void*>(args));
    check_refs(args, 1, "resource event args");
    check_refs(request, 1, "request");
    if (args->response) check_refs(args->response, 1, "response");
    if (!args->response) {
        log_line("resource " + utf8(uri.c_str()) + " no response");
        return;
    }
    last_body = args->response->body;
    char digest[32];
    unsigned hash = 2166136261u;
    for (unsigned char c : args->response->body) hash = (hash ^ c) * 16777619u;
    std::snprintf(digest, sizeof digest, "%08x", hash);
    log_line("resource " + utf8(uri.c_str()) + " " + std::to_string(args->response->status) + " [" +
             args->response->headers + "] " + std::to_string(args->response->body.size()) + " " +
             digest);
}

void post_message(const std::wstring& source, const std::wstring& json) {
    auto* args = new MessageArgs{};
    args->vtable = make_vtable<7, 6>({{3, fn(&message_get_source)}, {4, fn(&message_get_json)}});
    args->source = source;
    args->json = json;
    log_line("message " + utf8(json.c_str()));
    if (!the_webview->message_handler) {
        log_line("message after its handler was removed");
        return;
    }
    invoke(the_webview->message_handler, static_cast<void*>(the_webview), static_cast<void*>(args));
    check_refs(args, 1, "message event args");
}

// What the window answers for points along its top edge and in the page.
void log_hit_tests() {
    RECT client{};
    GetClientRect(the_window, &client);
    auto hit = [](LONG x, LONG y) {
        POINT point{x, y};
        ClientToScreen(the_window, &point);
        return std::to_string(
            SendMessageW(the_window, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)));
    };
    LONG middle = client.right / 2;
    log_line("hit top=" + hit(middle, 0) + " top-left=" + hit(0, 0) +
             " top-right=" + hit(client.right - 1, 0) + " page=" + hit(middle, client.bottom / 2));
}

// The size the window asks for before a move to a monitor at twice the
// scale, less the sizing borders there: the client area, doubled.
void log_dpi_scaled_size() {
    UINT dpi = GetDpiForWindow(the_window) * 2;
    SIZE size{0, 0};
    LRESULT handled =
        SendMessageW(the_window, WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&size));
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(the_window, GWL_STYLE)),
                             FALSE, 0, dpi);
    log_line("dpi-scaled handled=" + std::to_string(handled) +
             " client=" + std::to_string(size.cx - (frame.right - frame.left)) + "x" +
             std::to_string(size.cy - frame.bottom));
}

void log_window() {
    RECT client{};
    GetClientRect(the_window, &client);
    POINT origin{0, 0};
    ClientToScreen(the_window, &origin);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(the_window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    wchar_t title[64] = {};
    GetWindowTextW(the_window, title, 64);
    char line[256];
    std::snprintf(line, sizeof line,
                  "window client=%ldx%ld at=%ld,%ld work=%ld,%ld,%ld,%ld visible=%d zoomed=%d",
                  client.right, client.bottom, origin.x, origin.y, monitor.rcWork.left,
                  monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom,
                  IsWindowVisible(the_window) ? 1 : 0, IsZoomed(the_window) ? 1 : 0);
    log_line(line);
    log_line("title " + utf8(title));
}

Object* the_settings = nullptr;

HRESULT STDMETHODCALLTYPE webview_get_settings(WebView*, Object** out) {
    the_settings = make_settings();
    *out = the_settings;
    return S_OK;
}
// What the band above the page asks to repaint after a settings broadcast.
void log_band_repaint() {
    ValidateRect(the_window, nullptr);
    SendMessageW(the_window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    RECT other{};
    BOOL other_dirty = GetUpdateRect(the_window, &other, FALSE);
    SendMessageW(the_window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    RECT dirty{};
    BOOL theme_dirty = GetUpdateRect(the_window, &dirty, FALSE);
    RECT client{};
    GetClientRect(the_window, &client);
    log_line("band repaint other=" + std::to_string(other_dirty) +
             " theme=" + std::to_string(theme_dirty) + " rect=" + std::to_string(dirty.left) + "," +
             std::to_string(dirty.top) + "," + std::to_string(dirty.right) + "," +
             std::to_string(dirty.bottom) + " client-width=" + std::to_string(client.right));
}

std::wstring environment_text(const wchar_t* name) {
    wchar_t value[1024] = {};
    DWORD size = GetEnvironmentVariableW(name, value, 1024);
    return size > 0 && size < 1024 ? std::wstring(value, size) : std::wstring();
}

// QUENLET_STANDIN_SCRIPT picks what the page does after loading: nothing
// ("idle", the test drives the window), one long command ("shutdown"), an
// installation into QUENLET_STANDIN_INSTALL_PATH ("install"), or the page's
// whole flow into it without a desktop shortcut ("flow": the shutdown
// request, the installation and, if that succeeded, saving the folder).
bool run_named_script(const std::wstring& script) {
    const std::wstring app = L"http://quenlet.localhost/";
    if (script == L"idle") return true;
    if (script == L"shutdown") {
        later([app] { post_message(app, LR"({"id":1,"cmd":"try_shutdown_app"})"); });
        return true;
    }
    std::wstring path;
    for (wchar_t c : environment_text(L"QUENLET_STANDIN_INSTALL_PATH")) {
        if (c == L'\\' || c == L'"') path += L'\\';
        path += c;
    }
    // Each call waits for its reply, as the page's await does.
    const auto call = [app](int id, std::wstring json) {
        later([app, id, json] {
            awaited_reply = "{\"id\":" + std::to_string(id) + ",";
            post_message(app, json);
        });
    };
    if (script == L"install") {
        call(1, LR"({"id":1,"cmd":"perform_install","args":{"installPath":")" + path + LR"("}})");
        later([app] { post_message(app, LR"({"id":2,"cmd":"window:close"})"); });
        return true;
    }
    if (script == L"flow") {
        call(1, LR"({"id":1,"cmd":"try_shutdown_app"})");
        call(2, LR"({"id":2,"cmd":"perform_install","args":{"installPath":")" + path + LR"("}})");
        later([app, path] {
            if (last_reply.rfind("{\"id\":2,\"ok\"", 0) == 0) {
                awaited_reply = "{\"id\":3,";
                post_message(app, LR"({"id":3,"cmd":"save_install_path","args":{"installPath":")" +
                                      path + LR"("}})");
            }
        });
        later([app] { post_message(app, LR"({"id":4,"cmd":"window:close"})"); });
        return true;
    }
    return false;
}

HRESULT STDMETHODCALLTYPE webview_navigate(WebView*, LPCWSTR uri) {
    check_open("Navigate");
    log_line("navigate " + utf8(uri));
    if (run_named_script(environment_text(L"QUENLET_STANDIN_SCRIPT"))) return S_OK;
    later(log_window);
    later(log_hit_tests);
    later(log_dpi_scaled_size);
    later([] { request_resource(L"http://quenlet.localhost/"); });
    later([] { request_resource(L"http://quenlet.localhost" + first_module(last_body)); });
    later([] { request_resource(L"http://quenlet.localhost/settings"); });
    later([] { request_resource(L"http://elsewhere.example/"); });
    // A request whose address cannot be read is still answered, not left to
    // the network (where the app's host name is this machine).
    later([] { request_resource(L"http://quenlet.localhost/unreadable", true); });
    const std::wstring app = L"http://quenlet.localhost/";
    later([app] { post_message(app, LR"({"id":1,"cmd":"save_install_path","args":{}})"); });
    later([app] { post_message(app, LR"({"id":2,"cmd":"no_such_command"})"); });
    later(
        [app] { post_message(app, LR"({"id":3,"cmd":"window:set_title","args":{"title":"x"}})"); });
    later([] { post_message(L"http://evil.example/", LR"({"id":4,"cmd":"window:close"})"); });
    // Toggling maximize is the drag regions' own operation, not the page's;
    // a colon alone does not make a shell operation.
    later([app] { post_message(app, LR"({"id":10,"cmd":"window:toggle_maximize"})"); });
    later([app] { post_message(app, LR"({"id":11,"cmd":"shell:execute"})"); });
    later(log_band_repaint);
    later([app] { post_message(app, LR"(not json)"); });
    // The test presses the picker's OK button from outside; the reply follows.
    later([app] {
        awaited_reply = "{\"id\":7,";
        post_message(
            app,
            LR"({"id":7,"cmd":"dialog:open","args":{"directory":true,"multiple":false,"defaultPath":"C:\\windows"}})");
    });
    // Maximized, the page fills the work area; restored, the band is back.
    later([app] { post_message(app, LR"({"id":8,"cmd":"window:internal_toggle_maximize"})"); });
    later(log_window);
    later([app] { post_message(app, LR"({"id":9,"cmd":"window:internal_toggle_maximize"})"); });
    later(log_window);
    later([app] { post_message(app, LR"({"id":5,"cmd":"window:minimize"})"); });
    later([app] { log_line(std::string("iconic ") + (IsIconic(the_window) ? "1" : "0")); });
    later([app] { post_message(app, LR"({"id":6,"cmd":"window:close"})"); });
    return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_navigation_handler(WebView*, void* handler, INT64* token) {
    check_handler(handler, kNavigationStartingId, "NavigationStarting");
    *token = 1;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_new_window_handler(WebView*, void* handler, INT64* token) {
    check_handler(handler, kNewWindowRequestedId, "NewWindowRequested");
    *token = 4;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_message_handler(WebView* self, void* handler, INT64* token) {
    check_handler(handler, kMessageReceivedId, "WebMessageReceived");
    add_ref_foreign(handler);
    self->message_handler = handler;
    *token = 2;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_resource_handler(WebView* self, void* handler, INT64* token) {
    check_handler(handler, kResourceRequestedId, "WebResourceRequested");
    add_ref_foreign(handler);
    self->resource_handler = handler;
    *token = 3;
    return S_OK;
}
// A removed handler is released here and never called again.
void release_foreign(void*& handler) {
    if (!handler) return;
    auto** vtable = *static_cast<void***>(handler);
    reinterpret_cast<ULONG(STDMETHODCALLTYPE*)(void*)>(vtable[2])(handler);
    handler = nullptr;
}
HRESULT STDMETHODCALLTYPE webview_remove_message_handler(WebView* self, INT64 token) {
    log_line("removed WebMessageReceived " + std::to_string(token));
    release_foreign(self->message_handler);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_remove_new_window_handler(WebView*, INT64 token) {
    log_line("removed NewWindowRequested " + std::to_string(token));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_remove_resource_handler(WebView* self, INT64 token) {
    log_line("removed WebResourceRequested " + std::to_string(token));
    release_foreign(self->resource_handler);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_filter(WebView* self, LPCWSTR uri, int context) {
    log_line("filter " + utf8(uri) + " " + std::to_string(context));
    self->filters.push_back(uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_script(WebView*, LPCWSTR script, void* handler) {
    std::string text = utf8(script);
    log_line("script " +
             std::string(text.find("data-quenlet-drag-region") != std::string::npos ? "drag-regions"
                                                                                    : "other") +
             (text.find("\"opener:open_url\"") != std::string::npos ? " links" : "") +
             (text.find("\"dialog:message\"") != std::string::npos ? " dialogs" : ""));
    check_handler(handler, kAddScriptCompletedId, "AddScriptCompleted");
    add_ref_foreign(handler);
    later([handler] { invoke(handler, S_OK, L"script-1"); });
    return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_post_json(WebView*, LPCWSTR json) {
    check_open("PostWebMessageAsJson");
    std::string reply = utf8(json);
    if (!awaited_reply.empty() && reply.rfind(awaited_reply, 0) == 0) {
        awaited_reply.clear();
        last_reply = reply;
    }
    log_line("reply " + reply);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controller_put_visible(Controller*, BOOL visible) {
    check_open("put_IsVisible");
    log_line("visible " + std::to_string(visible));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_bounds(Controller*, RECT bounds) {
    check_open("put_Bounds");
    log_line("bounds " + std::to_string(bounds.right - bounds.left) + "x" +
             std::to_string(bounds.bottom - bounds.top) + " at " + std::to_string(bounds.left) +
             "," + std::to_string(bounds.top));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_move_focus(Controller*, int reason) {
    check_open("MoveFocus");
    log_line("focus " + std::to_string(reason));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_notify_moved(Controller*) {
    check_open("NotifyParentWindowPositionChanged");
    return S_OK;
}
// ---- the browser's hold on the data folder, and its exit ----------------

HANDLE held_profile = INVALID_HANDLE_VALUE;
void* exit_handler = nullptr;
Environment* the_environment = nullptr;

// A profile file in the data folder, open without delete sharing, as the
// browser's own files are while it runs.
void hold_profile(const std::wstring& data_folder) {
    std::wstring folder = data_folder + L"\\EBWebView";
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\Default";
    CreateDirectoryW(folder.c_str(), nullptr);
    held_profile = CreateFileW((folder + L"\\standin-profile").c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(held_profile, "profile", 7, &written, nullptr);
    log_line(held_profile != INVALID_HANDLE_VALUE ? "profile held" : "profile not written");
}

HRESULT STDMETHODCALLTYPE exit_args_kind(Object*, int* kind) {
    *kind = 0;  // normal exit
    return S_OK;
}
HRESULT STDMETHODCALLTYPE exit_args_pid(Object*, UINT32* pid) {
    *pid = GetCurrentProcessId();
    return S_OK;
}

void CALLBACK browser_exits(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    CloseHandle(held_profile);
    held_profile = INVALID_HANDLE_VALUE;
    log_line("browser exited");
    if (!exit_handler) return;
    auto* args = new Object{};
    args->vtable = make_vtable<8, 5>({{3, fn(&exit_args_kind)}, {4, fn(&exit_args_pid)}});
    invoke(exit_handler, static_cast<void*>(the_environment), static_cast<void*>(args));
    check_refs(args, 1, "browser exit args");
    log_line("exit reported");
}

HRESULT STDMETHODCALLTYPE controller_close(Controller*) {
    check_open("Close");
    controller_closed = true;
    log_line("controller closed");
    std::wstring delay = environment_text(L"QUENLET_STANDIN_EXIT_DELAY_MS");
    SetTimer(nullptr, 0, delay.empty() ? 300 : static_cast<UINT>(std::stoul(delay)), browser_exits);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_webview(Controller* self, Object** out) {
    check_open("get_CoreWebView2");
    *out = self->webview;
    ++self->webview->refs;
    return S_OK;
}

Controller* the_controller = nullptr;

HRESULT STDMETHODCALLTYPE environment_create_controller(Environment*, HWND parent, void* handler) {
    check_handler(handler, kControllerCompletedId, "ControllerCompleted");
    add_ref_foreign(handler);
    the_window = parent;
    later([handler, parent] {
        // QUENLET_STANDIN_CLOSE_EARLY: the window is gone by the time the
        // controller arrives, as when the user closes it during start-up.
        bool close_early = GetEnvironmentVariableW(L"QUENLET_STANDIN_CLOSE_EARLY", nullptr, 0) > 0;
        if (close_early) {
            log_line("window destroyed before the controller");
            DestroyWindow(parent);
        }
        auto* webview = new WebView{};
        webview->vtable = make_vtable<2, 61>({{3, fn(&webview_get_settings)},
                                              {5, fn(&webview_navigate)},
                                              {7, fn(&webview_add_navigation_handler)},
                                              {27, fn(&webview_add_script)},
                                              {32, fn(&webview_post_json)},
                                              {34, fn(&webview_add_message_handler)},
                                              {35, fn(&webview_remove_message_handler)},
                                              {44, fn(&webview_add_new_window_handler)},
                                              {45, fn(&webview_remove_new_window_handler)},
                                              {55, fn(&webview_add_resource_handler)},
                                              {56, fn(&webview_remove_resource_handler)},
                                              {57, fn(&webview_add_filter)}});
        the_webview = webview;
        auto* controller = new Controller{};
        controller->vtable = make_vtable<1, 26>({{4, fn(&controller_put_visible)},
                                                 {6, fn(&controller_put_bounds)},
                                                 {12, fn(&controller_move_focus)},
                                                 {23, fn(&controller_notify_moved)},
                                                 {24, fn(&controller_close)},
                                                 {25, fn(&controller_get_webview)}});
        controller->webview = webview;
        controller->parent = parent;
        the_controller = controller;
        invoke(handler, S_OK, static_cast<void*>(controller));
        // The shell keeps the controller and its web view, not the settings;
        // each of its three event subscriptions holds the web view as well.
        check_refs(controller, close_early ? 1 : 2, "controller");
        check_refs(webview, close_early ? 1 : 5, "web view");
        if (the_settings) check_refs(the_settings, 0, "settings");
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE environment_add_exit_handler(Environment*, void* handler, INT64* token) {
    check_handler(handler, kBrowserExitedId, "BrowserProcessExited");
    add_ref_foreign(handler);
    exit_handler = handler;
    *token = 5;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE environment_remove_exit_handler(Environment*, INT64 token) {
    log_line("exit handler removed, token " + std::to_string(token));
    release_foreign(exit_handler);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE environment_create_response(Environment*, IStream* content, int status,
                                                      LPCWSTR, LPCWSTR headers, Object** out) {
    auto* response = new Response{};
    response->vtable = make_vtable<6, 10>({});
    response->status = status;
    response->headers = utf8(headers);
    if (content) {
        char buffer[4096];
        ULONG read = 0;
        while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0)
            response->body.append(buffer, read);
    }
    *out = response;
    return S_OK;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool check_running_instance, int runtime_type,
                                                LPCWSTR user_data_folder, IUnknown* options,
                                                void* handler) {
    wchar_t local[MAX_PATH] = {};
    GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    std::string folder = utf8(user_data_folder);
    std::string expected = utf8(local) + "\\quenlet\\WebView2";
    DWORD attributes = GetFileAttributesW(user_data_folder);
    log_line("create check=" + std::to_string(check_running_instance) + " runtime_type=" +
             std::to_string(runtime_type) + " options=" + (options ? "set" : "null") +
             " udf=" + (folder == expected ? "localappdata" : folder) +
             (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                  ? " exists"
                  : " missing"));
    check_handler(handler, kEnvironmentCompletedId, "EnvironmentCompleted");
    add_ref_foreign(handler);
    if (user_data_folder) hold_profile(user_data_folder);
    later([handler] {
        auto* environment = new Environment{};
        // Environment5's vtable: the browser-exit event at 12 and 13.
        environment->vtable = make_vtable<0, 14>({{3, fn(&environment_create_controller)},
                                                  {4, fn(&environment_create_response)},
                                                  {12, fn(&environment_add_exit_handler)},
                                                  {13, fn(&environment_remove_exit_handler)}});
        the_environment = environment;
        invoke(handler, S_OK, static_cast<void*>(environment));
    });
    return S_OK;
}

// At exit the shell has released what it held: only our own references are left.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_DETACH && the_environment && the_controller) {
        log_line("final refs environment=" + std::to_string(the_environment->refs) +
                 " controller=" + std::to_string(the_controller->refs) +
                 " webview=" + std::to_string(the_controller->webview->refs));
    }
    return TRUE;
}
