#include "install/shortcut.h"

#include <windows.h>

#include "install/product.h"
#include "install/quoted_literal.h"
#include "install/shell_link.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/path_check.h"
#include "platform/system.h"
#include "platform/wide.h"
#include "text/utf8.h"

namespace quenlet::install {

std::expected<std::string, std::string> create_shortcut(const std::string& target_path,
                                                        const std::string& shortcut_name) {
    // Both are refused before anything is read or written: the name must not
    // lead out of the desktop (a link in the Startup folder runs at every
    // logon) nor name a device or another file than it shows.
    if (auto checked = platform::check_path(target_path); !checked) {
        return std::unexpected("创建快捷方式失败: " + checked.error());
    }
    if (auto checked = platform::check_file_name(shortcut_name); !checked) {
        return std::unexpected("保存快捷方式失败: " + checked.error());
    }
    const auto desktop = platform::known_folder_path(FOLDERID_Desktop);
    if (!desktop) return std::unexpected("无法获取桌面路径");
    const std::wstring link_path =
        platform::join_path(*desktop, platform::widen(shortcut_name + ".lnk"));
    const auto link = prepare_shell_link(platform::widen(target_path));
    if (!link) return std::unexpected("创建快捷方式失败: " + link.error());
    if (auto saved = save_shell_link(*link, link_path); !saved) {
        return std::unexpected("保存快捷方式失败: " + saved.error());
    }
    return "快捷方式已创建: " + platform::narrow(link_path);
}

std::expected<void, std::string> create_start_menu_shortcut(const std::wstring& main_executable) {
    const auto appdata = platform::read_environment(L"APPDATA");
    // An empty value would put the Start Menu under the current folder.
    if (!appdata || appdata->empty())
        return std::unexpected("获取 APPDATA 失败: environment variable not found");
    const std::u16string value(appdata->begin(), appdata->end());
    if (!text::is_valid_utf16<char16_t>(value)) {
        return std::unexpected("获取 APPDATA 失败: environment variable was not valid unicode: " +
                               quoted_literal(value));
    }
    // A relative value would put the Start Menu under the current folder.
    if (!platform::is_fully_qualified(*appdata)) {
        return std::unexpected(
            "获取 APPDATA 失败: environment variable was not an absolute path: " +
            quoted_literal(value));
    }
    const std::wstring folder =
        platform::join_path(*appdata, L"Microsoft\\Windows\\Start Menu\\Programs");
    if (auto made = platform::create_directories(folder); !made) {
        return std::unexpected("创建开始菜单目录失败: " + made.error().text());
    }
    const auto link = prepare_shell_link(main_executable);
    if (!link) return std::unexpected("创建开始菜单快捷方式失败: " + link.error());
    if (auto saved =
            save_shell_link(*link, platform::join_path(folder, product::kShortcutFile.utf16));
        !saved) {
        return std::unexpected("保存开始菜单快捷方式失败: " + saved.error());
    }
    return {};
}

}  // namespace quenlet::install
