#include "app/silent_install.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "install/product.h"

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

}  // namespace

int run_silent_install(std::span<const Command> commands, const Switches& switches,
                       const SilentOutput& output) {
    // One step: its status text, the call, its answer; the first failure
    // ends the run with the step's code, as it ends the page's flow.
    std::string answer;
    auto step = [&](const char* status, std::string_view command, const std::string& args,
                    const InstallProgress& progress = {}) {
        if (status) output.status(status);
        std::optional<CommandResult> result = dispatch(commands, command, args, progress);
        if (result && *result) {
            answer = **result;
            return true;
        }
        output.error(std::string(kFailedPrefix) +
                     (result ? result->error() : command_not_found(command)));
        return false;
    };

    std::string folder = switches.folder;
    if (folder.empty()) {
        if (!step(nullptr, "get_default_install_path", "{}")) return kExitInstallFailed;
        folder = answer;
    }
    if (folder.empty()) {
        output.error(kNoFolder);
        return kExitInstallFailed;
    }

    if (!step(kShuttingDown, "try_shutdown_app", "{}")) return kExitShutdownFailed;
    output.status(answer);
    PercentLines percent(output);
    if (!step(kInstalling, "perform_install", args_json({{"installPath", &folder}}),
              std::ref(percent)))
        return kExitInstallFailed;
    const std::string executable = answer;
    output.status(executable);
    if (switches.desktop_shortcut) {
        const std::string name(install::product::kDisplayName.text());
        if (!step(kCreatingShortcut, "create_shortcut",
                  args_json({{"targetPath", &executable}, {"shortcutName", &name}})))
            return kExitShortcutFailed;
        output.status(answer);
    }
    if (!step(kSavingRecord, "save_install_path", args_json({{"installPath", &folder}})))
        return kExitRecordFailed;
    output.status(answer);
    output.status(kCompleted);
    return kExitInstalled;
}

}  // namespace quenlet::app
