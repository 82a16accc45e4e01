// Every WebView2 method the shell calls must sit at its published vtable
// slot, every interface must end at its published size, and every interface
// id must match byte for byte. A shifted slot would only show on a real
// runtime, so it is read back here from g++'s member-pointer layout.
#include "shell/webview2_abi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

namespace {

using namespace quenlet::shell::wv2;

// The Itanium C++ ABI (g++, also for mingw-w64) stores a pointer to a
// virtual member function as 1 + the byte offset of its vtable entry.
template <typename Method>
long slot_of(Method method) {
    static_assert(sizeof(Method) == 2 * sizeof(ptrdiff_t));
    ptrdiff_t words[2];
    std::memcpy(words, &method, sizeof words);
    EXPECT_EQ(words[0] % static_cast<ptrdiff_t>(sizeof(void*)), 1) << "not a virtual method";
    EXPECT_EQ(words[1], 0) << "not on the primary vtable";
    return static_cast<long>((words[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}

#define SLOT(interface, method, expected) \
    EXPECT_EQ(slot_of(&interface::method), expected) << #interface "::" #method

TEST(WebView2Abi, MethodsSitAtTheirPublishedSlots) {
    SLOT(IEnvironmentCompletedHandler, Invoke, 3);
    SLOT(IControllerCompletedHandler, Invoke, 3);
    SLOT(IAddScriptCompletedHandler, Invoke, 3);
    SLOT(IWebResourceRequestedHandler, Invoke, 3);
    SLOT(IWebMessageReceivedHandler, Invoke, 3);
    SLOT(INewWindowRequestedHandler, Invoke, 3);
    SLOT(IBrowserProcessExitedHandler, Invoke, 3);

    SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3);
    SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4);
    SLOT(ICoreWebView2Environment5, add_BrowserProcessExited, 12);
    SLOT(ICoreWebView2Environment5, remove_BrowserProcessExited, 13);

    SLOT(ICoreWebView2Controller, put_IsVisible, 4);
    SLOT(ICoreWebView2Controller, put_Bounds, 6);
    SLOT(ICoreWebView2Controller, MoveFocus, 12);
    SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23);
    SLOT(ICoreWebView2Controller, Close, 24);
    SLOT(ICoreWebView2Controller, get_CoreWebView2, 25);

    SLOT(ICoreWebView2, get_Settings, 3);
    SLOT(ICoreWebView2, Navigate, 5);
    SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27);
    SLOT(ICoreWebView2, PostWebMessageAsJson, 32);
    SLOT(ICoreWebView2, add_WebMessageReceived, 34);
    SLOT(ICoreWebView2, remove_WebMessageReceived, 35);
    SLOT(ICoreWebView2, add_NewWindowRequested, 44);
    SLOT(ICoreWebView2, remove_NewWindowRequested, 45);
    SLOT(ICoreWebView2, add_WebResourceRequested, 55);
    SLOT(ICoreWebView2, remove_WebResourceRequested, 56);
    SLOT(ICoreWebView2, AddWebResourceRequestedFilter, 57);

    SLOT(ICoreWebView2Settings, put_IsScriptEnabled, 4);
    SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled, 6);
    SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12);
    SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14);
    SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled, 18);
    SLOT(ICoreWebView2Settings3, put_AreBrowserAcceleratorKeysEnabled, 24);

    SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3);
    SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5);
    SLOT(ICoreWebView2WebResourceRequest, get_Uri, 3);
    SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source, 3);
    SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_WebMessageAsJson, 4);
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, 3);
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6);
}

// The last slot of each declaration: a missing or extra filler anywhere
// before it moves it. Derived interfaces extend these vtables in place.
TEST(WebView2Abi, InterfacesEndAtTheirPublishedSize) {
    SLOT(ICoreWebView2Environment, filler7, 8 - 1);
    SLOT(ICoreWebView2Environment5, remove_BrowserProcessExited, 14 - 1);
    SLOT(ICoreWebView2Controller, get_CoreWebView2, 26 - 1);
    SLOT(ICoreWebView2, filler60, 61 - 1);
    SLOT(ICoreWebView2Settings, filler20, 21 - 1);
    SLOT(ICoreWebView2Settings3, put_AreBrowserAcceleratorKeysEnabled, 25 - 1);
    SLOT(ICoreWebView2WebResourceRequestedEventArgs, filler7, 8 - 1);
    SLOT(ICoreWebView2WebResourceRequest, filler9, 10 - 1);
    SLOT(ICoreWebView2WebResourceResponse, filler9, 10 - 1);
    SLOT(ICoreWebView2WebMessageReceivedEventArgs, filler5, 6 - 1);
    SLOT(ICoreWebView2NewWindowRequestedEventArgs, filler10, 11 - 1);
}

#undef SLOT

// Each handler's Invoke takes the parameter types of Microsoft's IDL: a
// handler declared with another type still fits its slot, but hands the
// runtime's object on as something it is not.
template <typename Handler, typename... Params>
constexpr bool invoke_takes() {
    return std::is_same_v<decltype(&Handler::Invoke),
                          HRESULT (STDMETHODCALLTYPE Handler::*)(Params...)>;
}

TEST(WebView2Abi, HandlersTakeThePublishedParameterTypes) {
    EXPECT_TRUE((invoke_takes<IEnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>()));
    EXPECT_TRUE((invoke_takes<IControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>()));
    EXPECT_TRUE((invoke_takes<IAddScriptCompletedHandler, HRESULT, LPCWSTR>()));
    EXPECT_TRUE((invoke_takes<IWebResourceRequestedHandler, ICoreWebView2*,
                              ICoreWebView2WebResourceRequestedEventArgs*>()));
    EXPECT_TRUE((invoke_takes<IWebMessageReceivedHandler, ICoreWebView2*,
                              ICoreWebView2WebMessageReceivedEventArgs*>()));
    EXPECT_TRUE((invoke_takes<INewWindowRequestedHandler, ICoreWebView2*,
                              ICoreWebView2NewWindowRequestedEventArgs*>()));
    EXPECT_TRUE((invoke_takes<IBrowserProcessExitedHandler, ICoreWebView2Environment*,
                              ICoreWebView2BrowserProcessExitedEventArgs*>()));
}

std::string text_of(const GUID& id) {
    wchar_t text[40] = {};
    StringFromGUID2(id, text, 40);
    return std::string(text, text + std::wcslen(text));
}

TEST(WebView2Abi, InterfaceIdsAreThePublishedOnes) {
    struct Case {
        const GUID& id;
        const char* published;
    };
    const Case cases[] = {
        {kIidEnvironmentCompletedHandler, "{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}"},
        {kIidControllerCompletedHandler, "{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}"},
        {kIidEnvironment5, "{319E423D-E0D7-4B8D-9254-AE9475DE9B17}"},
        {kIidBrowserProcessExitedHandler, "{FA504257-A216-4911-A860-FE8825712861}"},
        {kIidSettings3, "{FDB5AB74-AF33-4854-84F0-0A631DEB5EBA}"},
        {kIidWebResourceRequestedHandler, "{AB00B74C-15F1-4646-80E8-E76341D25D71}"},
        {kIidWebMessageReceivedHandler, "{57213F19-00E6-49FA-8E07-898EA01ECBD2}"},
        {kIidNewWindowRequestedHandler, "{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}"},
        {kIidAddScriptCompletedHandler, "{B99369F3-9B11-47B5-BC6F-8E7895FCEA17}"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.id), c.published);
}

}  // namespace
