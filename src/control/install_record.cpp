#include "control/install_record.h"

#include <windows.h>

#include <shlobj.h>

#include "control/install_log.h"
#include "install/product.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/wide.h"

namespace quenlet::control {
namespace {

std::optional<std::wstring> local_app_data() {
    auto folder = platform::known_folder_path(FOLDERID_LocalAppData);
    if (!folder) return std::nullopt;
    return *folder;
}

}  // namespace

std::expected<std::string, std::string> save_install_path(const std::string& install_path) {
    const auto folder = local_app_data();
    if (!folder) return std::unexpected("无法获取本地数据目录");
    const std::wstring record_path =
        platform::join_path(*folder, install::product::kInstallRecord.wide());
    // A NUL would make the record unreadable on the next run, and a recorded
    // path cut short at it could name another object.
    if (install_path.find('\0') != std::string::npos) {
        return std::unexpected("序列化失败: path contains a NUL character");
    }
    auto text = format_install_log(InstallLog{install_path});
    if (!text) return std::unexpected("序列化失败: " + text.error());
    if (auto written = platform::write_file(record_path, *text); !written) {
        return std::unexpected("写入文件失败: " + written.error().text());
    }
    return "安装路径已保存";
}

std::string recorded_install_path() {
    const auto folder = local_app_data();
    if (!folder) return {};
    const std::wstring record_path =
        platform::join_path(*folder, install::product::kInstallRecord.wide());
    if (!platform::path_exists(record_path)) return {};
    const auto text = platform::read_file(record_path);
    if (!text) return {};
    const auto log = parse_install_log(*text);
    return log ? log->install_path : std::string();
}

std::string local_app_data_path() {
    const auto folder = local_app_data();
    return folder ? platform::narrow(*folder) : std::string();
}

std::string get_default_install_path() {
    if (std::string recorded = recorded_install_path(); !recorded.empty()) return recorded;
    // Looked up again on purpose: the folder answered is the one of this moment.
    return local_app_data_path();
}

}  // namespace quenlet::control
