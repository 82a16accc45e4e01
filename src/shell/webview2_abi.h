// Our own declarations of the few WebView2 COM interfaces the shell uses, and
// of nothing else: a method or interface id the shell does not call stays
// undeclared. Only the vtable order matters; unused slots are placeholders
// named fillerN. No virtual destructors and no overloads: either would shift
// the slots.
#pragma once

#include <windows.h>

#include <objidl.h>
#include <unknwn.h>

#include <cstdint>

// COM objects die through Release, never through a destructor; the
// interfaces must not grow one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace quenlet::shell::wv2 {

// What an add_ method writes and the matching remove_ method takes back, by value, to end the
// subscription.
struct Token {
    int64_t value;
};

// The fixed int32_t base pins the size the ABI expects; only the values the shell passes are
// named.
enum WebResourceContext : int32_t { kContextAll = 0 };
enum MoveFocusReason : int32_t { kFocusProgrammatic = 0 };

// Passed by value across the ABI: 32-bit enums and BOOL, a 64-bit token.
static_assert(sizeof(WebResourceContext) == 4 && sizeof(MoveFocusReason) == 4);
static_assert(sizeof(BOOL) == 4 && sizeof(Token) == 8);

// Handlers and interfaces name each other through pointers, so the names must exist before the
// definitions. The exit event's arguments are never defined here: their pointer can be received
// but not used.
struct ICoreWebView2;
struct ICoreWebView2BrowserProcessExitedEventArgs;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceResponse;

// Declares one pure virtual method to hold vtable slot n. Slots count from 0 and IUnknown takes 0
// to 2 (QueryInterface, AddRef, Release), so an interface's own methods start at 3. A missing
// filler would send each later call in that interface to the wrong function.
#define QUENLET_FILLER(n) virtual HRESULT STDMETHODCALLTYPE filler##n() = 0

// Handlers are ours: slot 3 is Invoke.
struct IEnvironmentCompletedHandler : IUnknown {
    // The environment is only lent for the call: the host calls AddRef before it keeps the
    // pointer, and checks both the result and the pointer first.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* env) = 0;
};
struct IControllerCompletedHandler : IUnknown {
    // May arrive after the window has closed; the host then closes the controller at once instead
    // of keeping it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result,
                                             ICoreWebView2Controller* controller) = 0;
};
struct IAddScriptCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR id) = 0;
};
// The event's arguments (exit kind, process id) are not read: their
// interface stays undeclared.
struct IBrowserProcessExitedHandler : IUnknown {
    // The host's handler only sets a flag, which ends the message pumping in
    // wait_for_browser_exit.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Environment* sender,
                                             ICoreWebView2BrowserProcessExitedEventArgs* args) = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
    // The caller owns the returned string and frees it with CoTaskMemFree, as take_string in the
    // host does.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
    QUENLET_FILLER(4);
    QUENLET_FILLER(5);
    QUENLET_FILLER(6);
    QUENLET_FILLER(7);
    QUENLET_FILLER(8);
    QUENLET_FILLER(9);
};

// None of these slots is called: the host gets the object from CreateWebResourceResponse and hands
// it to put_Response. The definition still matters, because Release can be called only through a
// complete type.
struct ICoreWebView2WebResourceResponse : IUnknown {
    QUENLET_FILLER(3);
    QUENLET_FILLER(4);
    QUENLET_FILLER(5);
    QUENLET_FILLER(6);
    QUENLET_FILLER(7);
    QUENLET_FILLER(8);
    QUENLET_FILLER(9);
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    QUENLET_FILLER(4);
    // Slot 5, with filler4 keeping it there. The host uses it for failures too, with a 404 or 500
    // response.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
    QUENLET_FILLER(6);
    QUENLET_FILLER(7);
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    // The address of the document that sent the message; the host passes it to the routing
    // together with the message.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;          // 3
    // The message as JSON text, whatever the page posted: the string hi arrives as "hi", quotes
    // included.
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;  // 4
    QUENLET_FILLER(5);
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
    QUENLET_FILLER(4);
    QUENLET_FILLER(5);
    // TRUE stops the runtime from opening a window of its own. The host sets it before reading the
    // address, so a failing get_Uri still opens nothing.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;  // 6
    QUENLET_FILLER(7);
    QUENLET_FILLER(8);
    QUENLET_FILLER(9);
    QUENLET_FILLER(10);
};

struct IWebResourceRequestedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};
struct IWebMessageReceivedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};
struct INewWindowRequestedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// Settings, Settings2 and Settings3 share one flat vtable.
struct ICoreWebView2Settings : IUnknown {
    QUENLET_FILLER(3);
    // Each setter follows its getter, which puts the setters on even slots. The host sets them
    // before its first Navigate, as changes take hold with the next navigation.
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;  // 4
    QUENLET_FILLER(5);
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;  // 6
    QUENLET_FILLER(7);
    QUENLET_FILLER(8);
    QUENLET_FILLER(9);
    QUENLET_FILLER(10);
    QUENLET_FILLER(11);
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;  // 12
    QUENLET_FILLER(13);
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;  // 14
    QUENLET_FILLER(15);
    QUENLET_FILLER(16);
    QUENLET_FILLER(17);
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;  // 18
    QUENLET_FILLER(19);
    QUENLET_FILLER(20);
};
struct ICoreWebView2Settings3 : ICoreWebView2Settings {
    // Numbering runs on from the base's 20. A second filler3 here would override the base's method
    // instead of adding a slot, and put_AreBrowserAcceleratorKeysEnabled would land below 24. The
    // pointer must come from QueryInterface, not from a cast, as an older runtime's table may end
    // earlier.
    QUENLET_FILLER(21);
    QUENLET_FILLER(22);
    QUENLET_FILLER(23);
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;  // 24
};

struct ICoreWebView2Environment : IUnknown {
    // Success means only that creation has started; the controller, or a later failure, comes
    // through the handler. The host therefore checks for errors in both places.
    virtual HRESULT STDMETHODCALLTYPE
    CreateCoreWebView2Controller(HWND parent, IControllerCompletedHandler* handler) = 0;  // 3
    // Returns the response directly, without a handler. The content may be null: the host's 404
    // and 500 answers have no body.
    virtual HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) = 0;  // 4
    QUENLET_FILLER(5);
    QUENLET_FILLER(6);
    QUENLET_FILLER(7);
};
// Environment2 to Environment5 extend the same vtable.
struct ICoreWebView2Environment5 : ICoreWebView2Environment {
    // The base ends at slot 7, so these four bring add_BrowserProcessExited to 12.
    QUENLET_FILLER(8);
    QUENLET_FILLER(9);
    QUENLET_FILLER(10);
    QUENLET_FILLER(11);
    virtual HRESULT STDMETHODCALLTYPE
    add_BrowserProcessExited(IBrowserProcessExitedHandler* handler, Token* token) = 0;  // 12
    // The host keeps this subscription beyond WM_DESTROY, unlike the page's events, since the
    // browser processes exit after the controller has closed.
    virtual HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(Token token) = 0;     // 13
};

struct ICoreWebView2Controller : IUnknown {
    QUENLET_FILLER(3);
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;  // 4
    QUENLET_FILLER(5);
    // Edges in the parent's client coordinates, not a size. For a client area of 800 by 600 with a
    // top band of 8, the host passes left 0, top 8, right 800, bottom 600.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;  // 6
    QUENLET_FILLER(7);
    QUENLET_FILLER(8);
    QUENLET_FILLER(9);
    QUENLET_FILLER(10);
    QUENLET_FILLER(11);
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;  // 12
    QUENLET_FILLER(13);
    QUENLET_FILLER(14);
    QUENLET_FILLER(15);
    QUENLET_FILLER(16);
    QUENLET_FILLER(17);
    QUENLET_FILLER(18);
    QUENLET_FILLER(19);
    QUENLET_FILLER(20);
    QUENLET_FILLER(21);
    QUENLET_FILLER(22);
    // Called on WM_MOVE: the web view is not told by itself that its parent has moved, and it
    // places things such as popups by screen position.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;        // 23
    // Shuts the web view down, which is more than releasing a reference. The host ends the page's
    // subscriptions before it and drops its pointers after it.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                    // 24
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) = 0;  // 25
};

struct ICoreWebView2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    QUENLET_FILLER(4);
    // Returns before the page has loaded, so success does not mean that the page opened. The host
    // subscribes to the page's events first, or early requests and messages could miss their
    // handlers.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;  // 5
    QUENLET_FILLER(6);
    QUENLET_FILLER(7);
    QUENLET_FILLER(8);
    QUENLET_FILLER(9);
    QUENLET_FILLER(10);
    QUENLET_FILLER(11);
    QUENLET_FILLER(12);
    QUENLET_FILLER(13);
    QUENLET_FILLER(14);
    QUENLET_FILLER(15);
    QUENLET_FILLER(16);
    QUENLET_FILLER(17);
    QUENLET_FILLER(18);
    QUENLET_FILLER(19);
    QUENLET_FILLER(20);
    QUENLET_FILLER(21);
    QUENLET_FILLER(22);
    QUENLET_FILLER(23);
    QUENLET_FILLER(24);
    QUENLET_FILLER(25);
    QUENLET_FILLER(26);
    // Registers a script to run in each document created later, before the page's own scripts; a
    // document already loaded is not affected.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, IAddScriptCompletedHandler* handler) = 0;  // 27
    QUENLET_FILLER(28);
    QUENLET_FILLER(29);
    QUENLET_FILLER(30);
    QUENLET_FILLER(31);
    // The text must be valid JSON; the page receives the parsed value. It has to be called on the
    // web view's own thread, which is why the command thread's replies travel through the window's
    // queue.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;  // 32
    QUENLET_FILLER(33);
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(IWebMessageReceivedHandler* handler,
                                                             Token* token) = 0;    // 34
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(Token token) = 0;  // 35
    QUENLET_FILLER(36);
    QUENLET_FILLER(37);
    QUENLET_FILLER(38);
    QUENLET_FILLER(39);
    QUENLET_FILLER(40);
    QUENLET_FILLER(41);
    QUENLET_FILLER(42);
    QUENLET_FILLER(43);
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(INewWindowRequestedHandler* handler,
                                                             Token* token) = 0;    // 44
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(Token token) = 0;  // 45
    QUENLET_FILLER(46);
    QUENLET_FILLER(47);
    QUENLET_FILLER(48);
    QUENLET_FILLER(49);
    QUENLET_FILLER(50);
    QUENLET_FILLER(51);
    QUENLET_FILLER(52);
    QUENLET_FILLER(53);
    QUENLET_FILLER(54);
    virtual HRESULT STDMETHODCALLTYPE
    add_WebResourceRequested(IWebResourceRequestedHandler* handler, Token* token) = 0;  // 55
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(Token token) = 0;     // 56
    virtual HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, WebResourceContext context) = 0;  // 57
    QUENLET_FILLER(58);
    QUENLET_FILLER(59);
    QUENLET_FILLER(60);
};

#undef QUENLET_FILLER

// Interface ids, as published.
inline constexpr GUID kIidEnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID kIidControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// Asked of the runtime, while the handler ids name interfaces we implement. If the runtime refuses
// it, the host has no exit subscription and wait_for_browser_exit returns at once.
inline constexpr GUID kIidEnvironment5 = {
    0x319e423d, 0xe0d7, 0x4b8d, {0x92, 0x54, 0xae, 0x94, 0x75, 0xde, 0x9b, 0x17}};
inline constexpr GUID kIidBrowserProcessExitedHandler = {
    0xfa504257, 0xa216, 0x4911, {0xa8, 0x60, 0xfe, 0x88, 0x25, 0x71, 0x28, 0x61}};
// Asked of the settings object; on refusal the host leaves the accelerator keys as they are and
// carries on.
inline constexpr GUID kIidSettings3 = {
    0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
inline constexpr GUID kIidWebResourceRequestedHandler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr GUID kIidWebMessageReceivedHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID kIidNewWindowRequestedHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr GUID kIidAddScriptCompletedHandler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};

// Signature of the runtime's environment-creation export.
using CreateEnvironmentInternal = HRESULT(STDMETHODCALLTYPE*)(
    bool check_running_instance, int runtime_type, LPCWSTR user_data_folder, IUnknown* options,
    IEnvironmentCompletedHandler* handler);

}  // namespace quenlet::shell::wv2

#pragma GCC diagnostic pop
