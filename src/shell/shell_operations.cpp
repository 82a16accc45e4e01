// Shell operations on the main thread: dialogs are modal to the window.
#include "shell/shell_operations.h"

#include <shellapi.h>
#include <shobjidl.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/error_text.h"
#include "platform/handle.h"
#include "platform/wide.h"

namespace quenlet::shell {
namespace {

using nlohmann::json;
using platform::narrow;
using platform::widen;

using platform::Com;
using platform::hresult_text;

// A missing key or a value of another type gives the fallback, but a present empty string is
// returned as it is. With fallback "quenlet", a title of 5 gives "quenlet" and a title of "" gives
// "".
std::string string_arg(const json& args, const char* key, std::string fallback = {}) {
    auto found = args.find(key);
    return found != args.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// Only a JSON true counts: 1, "true" and a missing key all give false.
bool bool_arg(const json& args, const char* key) {
    auto found = args.find(key);
    return found != args.end() && found->is_boolean() && found->get<bool>();
}

// The shell allocates the path and the caller must free it with CoTaskMemFree, here after the copy
// is made. An item without a file system path gives an empty string.
std::string item_path(IShellItem* item) {
    LPWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
    std::string text = narrow(path);
    CoTaskMemFree(path);
    return text;
}

// dialog:open — {"directory", "multiple", "defaultPath", "title"}.
ShellReply open_dialog(HWND window, const json& args) {
    Com<IFileOpenDialog> dialog;
    // COM must already be initialised on the calling thread, or this fails and the page gets the
    // error text.
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.out()));
    if (FAILED(hr)) return reply_error(hresult_text(hr));
    FILEOPENDIALOGOPTIONS options = 0;
    // The dialog's default options are read first so that the flags below add to them instead of
    // replacing them.
    dialog->GetOptions(&options);
    // Limits the choice to items with a file system path, which item_path needs.
    options |= FOS_FORCEFILESYSTEM;
    if (bool_arg(args, "directory")) options |= FOS_PICKFOLDERS;
    bool multiple = bool_arg(args, "multiple");
    if (multiple) options |= FOS_ALLOWMULTISELECT;
    dialog->SetOptions(options);
    if (std::string title = string_arg(args, "title"); !title.empty())
        dialog->SetTitle(widen(title).c_str());
    if (std::string folder = string_arg(args, "defaultPath"); !folder.empty()) {
        Com<IShellItem> item;
        // A default path that cannot be parsed is skipped, and the dialog still opens in a folder
        // of its own choice.
        if (SUCCEEDED(SHCreateItemFromParsingName(widen(folder).c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(item.out()))))
            dialog->SetFolder(item.get());
    }
    hr = dialog->Show(window);
    // Cancelling is a normal answer, so it must be told apart before the general failure check.
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return reply_null();
    if (FAILED(hr)) return reply_error(hresult_text(hr));
    Com<IShellItemArray> items;
    if (FAILED(hr = dialog->GetResults(items.out()))) return reply_error(hresult_text(hr));
    DWORD count = 0;
    items->GetCount(&count);
    json paths = json::array();
    for (DWORD i = 0; i < count; ++i) {
        Com<IShellItem> item;
        if (SUCCEEDED(items->GetItemAt(i, item.out()))) paths.push_back(item_path(item.get()));
    }
    if (paths.empty()) return reply_null();
    // The shape follows the request, not the number picked: one file a.txt gives an array of one
    // path with "multiple" set, and a bare string without it.
    json value = multiple ? paths : paths[0];
    // The replace handler puts a substitute character in place of invalid UTF-8, where the default
    // handler would throw.
    return {true, value.dump(-1, ' ', false, json::error_handler_t::replace)};
}

// dialog:message / confirm / ask — {"message", "title", "kind"}.
ShellReply message_dialog(HWND window, std::string_view name, const json& args) {
    // "dialog:ask" gets Yes and No; the remaining name, "dialog:confirm", gets OK and Cancel.
    UINT type = name == "dialog:message" ? MB_OK : name == "dialog:ask" ? MB_YESNO : MB_OKCANCEL;
    std::string kind = string_arg(args, "kind", "info");
    type |= kind == "error"     ? MB_ICONERROR
            : kind == "warning" ? MB_ICONWARNING
                                : MB_ICONINFORMATION;
    int answer = MessageBoxW(window, widen(string_arg(args, "message")).c_str(),
                             widen(string_arg(args, "title", "quenlet")).c_str(), type);
    if (name == "dialog:message") return reply_null();
    // One test serves both button sets. No, Cancel and a box that could not be shown (answer 0)
    // all read as false.
    return {true, answer == IDOK || answer == IDYES ? "true" : "false"};
}

}  // namespace

// Returns the error text, or nothing on success. The URL check has to come first because
// ShellExecuteW also opens files and starts programs.
std::optional<std::string> open_with_system(std::string_view url) {
    if (!is_openable_url(url)) return "Not allowed to open url " + std::string(url);
    auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success as a value above 32, so a result of 2 (file not found) is a
    // failure.
    if (result <= 32) return "Failed to open " + std::string(url);
    return std::nullopt;
}

std::optional<ShellReply> run_shell_operation(HWND window, std::string_view name,
                                              std::string_view args_json) {
    // Parsing without exceptions turns malformed text into a discarded value. That, like an array
    // or a number, becomes an empty object, so the helpers below can always call find() and fall
    // back to their defaults.
    json args = json::parse(args_json, nullptr, false);
    if (args.is_discarded() || !args.is_object()) args = json::object();
    if (name == "window:close") {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return reply_null();
    }
    if (name == "window:minimize") {
        ShowWindow(window, SW_MINIMIZE);
        return reply_null();
    }
    if (name == "window:internal_toggle_maximize") {
        ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
        return reply_null();
    }
    if (name == "window:start_dragging") {
        // The system's move loop runs while the button is held; posted so the
        // reply is not held back until the button is released. The loop moves
        // the window by the cursor's travel from the point given here, so it
        // must be where the cursor is, or the window jumps on the first move.
        POINT cursor{};
        GetCursorPos(&cursor);
        // A window holding the mouse capture would keep receiving the mouse input that the move
        // loop needs, so capture is given up first.
        ReleaseCapture();
        // Each coordinate is packed into 16 bits and read back as signed, so a monitor left of the
        // primary works: x = -100 is stored as 0xFF9C and comes out as -100.
        PostMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
        return reply_null();
    }
    if (name == "dialog:open") return open_dialog(window, args);
    if (name == "dialog:message" || name == "dialog:confirm" || name == "dialog:ask")
        return message_dialog(window, name, args);
    if (name == "opener:open_url") {
        if (auto error = open_with_system(string_arg(args, "url"))) return reply_error(*error);
        return reply_null();
    }
    return std::nullopt;
}

}  // namespace quenlet::shell
