#include "app/silent_install.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "install/product.h"
#include "platform/path.h"

namespace quenlet::app {
namespace {

using Json = nlohmann::json;

// The page's texts, byte for byte.
constexpr char kShuttingDown[] = "正在尝试关闭运行中的软件...";
constexpr char kInstalling[] = "正在安装...";
constexpr char kCreatingShortcut[] = "正在创建桌面快捷方式...";
constexpr char kSavingRecord[] = "正在保存安装信息...";
constexpr char kCompleted[] = "安装完成！";
constexpr char kFailedPrefix[] = "安装失败: ";
constexpr char kNoFolder[] = "请选择安装路径";
// try_shutdown_app's answer when the application is still there.
constexpr char kStillRunning[] = "已发送关闭信号，但软件可能仍在运行";
constexpr char kPreviousLeft[] = "无法移除其他文件夹中的旧版本: ";

std::string args_json(std::initializer_list<std::pair<const char*, const std::string*>> args) {
    Json object = Json::object();
    for (auto [key, value] : args) object[key] = *value;
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The page's progress bar as text: one line each time another tenth is written.
class PercentLines {
  public:
    explicit PercentLines(const SilentOutput& output) : output_(output) {}
    void operator()(uint64_t written, uint64_t total) {
        const int percent = total == 0 ? 100 : static_cast<int>(written * 100 / total);
        const int tenth = std::min(percent, 100) / 10;
        if (tenth <= last_tenth_) return;
        last_tenth_ = tenth;
        output_.status(std::to_string(tenth * 10) + "%");
    }

  private:
    const SilentOutput& output_;
    int last_tenth_ = 0;
};

// The first absolute folder the run may take when none was given.
std::string remembered_folder(const RememberedFolders& folders) {
    for (const std::string* folder :
         {&folders.recorded, &folders.registered, &folders.local_app_data}) {
        if (!folder->empty() && platform::is_fully_qualified(*folder)) return *folder;
    }
    return {};
}

// What a failed installation's exit code is: nothing changed, or installed
// but a later step failed.
int exit_code_of(const install::InstallError& error) {
    using install::InstallStep;
    if (error.applied)
        return error.step == InstallStep::start_menu ? kExitStartMenuFailed : kExitEntryFailed;
    switch (error.system_code) {
        case 32:  // ERROR_SHARING_VIOLATION
        case 33:  // ERROR_LOCK_VIOLATION
            return kExitFileInUse;
        case 39:   // ERROR_HANDLE_DISK_FULL
        case 112:  // ERROR_DISK_FULL
            return kExitDiskFull;
        default:
            return kExitInstallFailed;
    }
}

}  // namespace

int run_silent_install(const SilentEngine& engine, const Switches& switches,
                       const SilentOutput& output) {
    // One page step: its status text, the call, its answer.
    std::string answer;
    auto step = [&](const char* status, std::string_view command, const std::string& args) {
        if (status) output.status(status);
        std::optional<CommandResult> result = dispatch(engine.commands, command, args);
        if (result && *result) {
            answer = **result;
            output.status(answer);
            return true;
        }
        output.error(std::string(kFailedPrefix) +
                     (result ? result->error() : command_not_found(command)));
        return false;
    };

    const std::string folder =
        switches.folder.empty() ? remembered_folder(engine.remembered()) : switches.folder;
    if (folder.empty()) {
        output.error(kNoFolder);
        return kExitInstallFailed;
    }

    // Everything that can refuse the folder comes before the running
    // application is asked to exit.
    if (auto checked = engine.check_folder(folder); !checked) {
        output.error(kFailedPrefix + checked.error());
        return kExitInstallFailed;
    }
    // An update keeps what the user chose about the desktop link.
    const bool wants_desktop_link =
        switches.desktop_shortcut &&
        (!engine.installed_before(folder) || engine.desktop_link_exists());

    if (!step(kShuttingDown, "try_shutdown_app", "{}")) return kExitStillRunning;
    if (answer == kStillRunning) {
        output.error(std::string(kFailedPrefix) + kStillRunning);
        return kExitStillRunning;
    }

    output.status(kInstalling);
    PercentLines percent(output);
    const auto installed = engine.install(folder, std::ref(percent));
    int code = kExitInstalled;
    std::string executable;
    std::string recorded_folder = folder;
    if (installed) {
        executable = installed->main_executable;
        output.status(executable);
        if (!installed->chosen_folder.empty()) recorded_folder = installed->chosen_folder;
    } else {
        output.error(kFailedPrefix + installed.error().text);
        code = exit_code_of(installed.error());
        // Nothing changed: nothing further is done.
        if (!installed.error().applied) return code;
    }

    // Once the new application is in place, the rest runs whatever failed
    // before: the record names the folder that holds it now.
    if (installed && wants_desktop_link) {
        const std::string name(install::product::kDisplayName.text());
        if (!step(kCreatingShortcut, "create_shortcut",
                  args_json({{"targetPath", &executable}, {"shortcutName", &name}})) &&
            code == kExitInstalled)
            code = kExitShortcutFailed;
    }
    if (!step(kSavingRecord, "save_install_path", args_json({{"installPath", &recorded_folder}})) &&
        code == kExitInstalled)
        code = kExitRecordFailed;
    if (installed && !installed->previous_left.empty()) {
        output.error(kPreviousLeft + installed->previous_left);
        if (code == kExitInstalled) code = kExitPreviousLeft;
    }
    if (code == kExitInstalled) output.status(kCompleted);
    return code;
}

}  // namespace quenlet::app
