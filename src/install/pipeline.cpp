#include "install/pipeline.h"

#include <windows.h>

#include <type_traits>

#include "install/extract_payload.h"
#include "install/previous_install.h"
#include "install/release_swap.h"
#include "install/shortcut.h"
#include "install/uninstall_registration.h"
#include "install/uninstall_script.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/path_check.h"
#include "platform/wide.h"
#include "text/ascii.h"

namespace quenlet::install {
namespace {

// Each step's message prefix; a detail follows it. Registration and the Start
// Menu shortcut make their complete messages themselves.
constexpr char kFolderFailed[] = "无法创建安装目录: ";
constexpr char kRecoveryFailed[] = "无法恢复上次中断的安装: ";
constexpr char kOldReleaseFailed[] = "无法清理旧版本: ";
constexpr char kUnpackFailed[] = "解压安装文件失败: ";
constexpr char kMainExecutableMissing[] = "安装完成但未找到主程序: ";
constexpr char kScriptFailed[] = "写入卸载脚本失败: ";
constexpr char kNewReleaseFailed[] = "无法移入新版本: ";
constexpr char kOldNotPutBack[] = "; 无法放回旧版本: ";

// Win32 paths that cmd.exe, the shell and the uninstall entry take: the
// main executable (the longest path the entry and the shortcuts name) must
// stay below this, NUL excluded.
constexpr size_t kMaxPath = 260;

std::unexpected<InstallError> failed(InstallStep step, const char* prefix, std::string_view detail,
                                     uint32_t code = 0, bool applied = false) {
    return std::unexpected(InstallError{prefix + std::string(detail), step, applied, code});
}

std::unexpected<InstallError> failed(InstallStep step, const char* prefix,
                                     const platform::OsError& error, bool applied = false) {
    return failed(step, prefix, error.text(), error.code, applied);
}

std::unexpected<InstallError> failed(InstallStep step, const char* prefix,
                                     const platform::RemoveError& error, bool applied = false) {
    return failed(step, prefix, error.text(), error.error.code, applied);
}

std::string quoted(const std::wstring& path) {
    std::string text(1, '"');
    text += platform::narrow(path);
    text += '"';
    return text;
}

// The plain form of a \\?\ path where it names the same object: drive and
// UNC paths without "." or ".." components. Empty when there is none.
std::wstring plain_form(const std::wstring& path) {
    std::wstring plain;
    if (path.size() >= 7 && path[5] == L':' && path[6] == L'\\' && text::is_ascii_letter(path[4])) {
        plain = path.substr(4);
    } else if (path.size() > 8 &&
               CompareStringOrdinal(path.c_str() + 4, 4, L"UNC\\", 4, TRUE) == CSTR_EQUAL) {
        plain = L"\\\\" + path.substr(8);
    } else {
        return {};
    }
    for (size_t start = 0; start <= plain.size();) {
        size_t end = plain.find(L'\\', start);
        if (end == std::wstring::npos) end = plain.size();
        const std::wstring_view part(plain.data() + start, end - start);
        if (part == L"." || part == L"..") return {};
        start = end + 1;
    }
    return plain;
}

// How much of an absolute path is its root: "C:\" or "\\server\share".
size_t root_length(std::wstring_view path) {
    if (!path.starts_with(L"\\\\")) return std::min<size_t>(path.size(), 3);
    const size_t server_end = path.find_first_of(L"\\/", 2);
    if (server_end == std::wstring_view::npos) return path.size();
    const size_t share_end = path.find_first_of(L"\\/", server_end + 1);
    return share_end == std::wstring_view::npos ? path.size() : share_end;
}

// The nearest existing item on the way up from the install folder must be a
// folder: a drive or share that is not there, or a file in the way, is
// refused before anything is made.
std::expected<void, std::string> check_parents(const std::wstring& install_folder) {
    const size_t root = root_length(install_folder);
    std::wstring level = install_folder;
    for (;;) {
        const DWORD attributes = GetFileAttributesW(level.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
            return std::unexpected(quoted(level) + " is a file");
        }
        const platform::OsError error{GetLastError()};
        size_t cut = level.find_last_of(L"\\/");
        if (level.size() <= root || cut == std::wstring::npos)
            return std::unexpected(platform::narrow(level) + ": " + error.text());
        while (cut > root && (level[cut - 1] == L'\\' || level[cut - 1] == L'/')) --cut;
        level.resize(std::max(cut, root));
    }
}

}  // namespace

std::expected<std::string, std::string> perform_install(const std::string& install_path,
                                                        const InstallProgress& progress) {
    return install_with(install_path, InstallSettings{.progress = progress});
}

std::expected<std::string, std::string> install_with(const std::string& install_path,
                                                     const InstallSettings& settings) {
    auto installed = install_to(install_path, settings);
    if (!installed) return std::unexpected(std::move(installed.error().text));
    return std::move(installed->main_executable);
}

std::expected<Installed, InstallError> install_to(const std::string& install_path,
                                                  const InstallSettings& settings) {
    auto plan = plan_install(install_path);
    if (!plan) return std::unexpected(InstallError{std::move(plan.error()), InstallStep::folder});
    return run_install(*plan, settings);
}

std::optional<std::wstring> chosen_folder_of(const std::wstring& install_folder) {
    const size_t cut = install_folder.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return std::nullopt;
    const std::wstring_view name = std::wstring_view(install_folder).substr(cut + 1);
    const std::wstring_view ours = product::kInstallFolder.wide();
    if (CompareStringOrdinal(name.data(), static_cast<int>(name.size()), ours.data(),
                             static_cast<int>(ours.size()), TRUE) != CSTR_EQUAL)
        return std::nullopt;
    std::wstring chosen = install_folder.substr(0, cut);
    if (chosen.size() == 2 && chosen[1] == L':') chosen += L'\\';
    return chosen;
}

std::expected<InstallPlan, std::string> plan_install(const std::string& install_path) {
    const auto refused = [](std::string reason) {
        return std::unexpected(kFolderFailed + std::move(reason));
    };
    // Win32 would act on another object than the one the text shows (a NUL
    // cuts the path short).
    if (auto checked = platform::check_path(install_path); !checked)
        return refused(checked.error());

    // The uninstall entry runs through cmd.exe, which takes no \\?\ path:
    // such a folder is installed under its plain form, or refused.
    std::wstring parent = platform::widen(install_path);
    if (parent.starts_with(L"\\\\?\\")) {
        std::wstring plain = plain_form(parent);
        if (plain.empty())
            return refused(quoted(parent) + " has no plain form that the uninstall entry can use");
        if (auto checked = platform::check_path(platform::narrow(plain)); !checked)
            return refused(checked.error());
        parent = std::move(plain);
    }

    // A relative path is made absolute once, here. "X:\..." or "\\..."
    // already names one place whatever the current folder is, so it is used
    // exactly as given.
    std::wstring install_folder = platform::join_path(parent, product::kInstallFolder.wide());
    if (!platform::is_fully_qualified(install_folder)) {
        auto absolute = platform::absolute_path(install_folder);
        if (!absolute) return refused(absolute.error().text());
        install_folder = std::move(*absolute);
    }

    // The system starts the uninstall entry through cmd.exe, which would
    // replace such a name and then not find the script: refused rather than
    // an entry that cannot run.
    const std::string folder_text = platform::narrow(install_folder);
    if (const std::string_view variable = cmd_variable_in(folder_text); !variable.empty()) {
        return refused("\"" + folder_text + "\" holds " + std::string(variable) +
                       ", which cmd.exe would replace when the uninstall entry runs");
    }

    InstallPlan plan;
    plan.app_folder = platform::join_path(install_folder, product::kAppFolder.wide());
    plan.main_executable = platform::join_path(plan.app_folder, product::kMainExecutable.wide());
    plan.uninstall_script = platform::join_path(install_folder, product::kUninstallScript.wide());
    // cmd.exe runs no script, and the shell starts no program, whose path is
    // longer than Win32's classic limit.
    if (plan.main_executable.size() >= kMaxPath) {
        return refused("\"" + folder_text +
                       "\" is too long: the uninstall entry and the "
                       "shortcuts need paths below " +
                       std::to_string(kMaxPath) + " characters");
    }

    // A link or junction here would lead every later step into a folder that
    // is not ours: its Release would be removed and its files overwritten.
    // A link in the chosen parent folder is the user's own choice.
    if (platform::is_link(install_folder))
        return refused("\"" + folder_text + "\" is a link or junction");
    if (auto parents = check_parents(install_folder); !parents) return refused(parents.error());

    plan.install_folder = std::move(install_folder);
    return plan;
}

std::expected<Installed, InstallError> run_install(const InstallPlan& plan,
                                                   const InstallSettings& settings) {
    const std::wstring& folder = plan.install_folder;

    // An installation registered in another folder goes once this one is
    // whole; what shows it is ours is read before anything changes.
    const auto previous = previous_install_elsewhere(settings.uninstall_key, folder);

    // 1. The install folder; any failed attribute query counts as absence.
    const bool made_folder = !platform::path_exists(folder);
    if (made_folder) {
        if (auto made = platform::create_directories(folder); !made)
            return failed(InstallStep::folder, kFolderFailed, made.error());
    }
    // Until the swap, a failure takes back what this run made; what was
    // there stays as it was.
    std::wstring staging, ready;
    const auto undo = [&](std::unexpected<InstallError> error) {
        if (!ready.empty()) (void)platform::remove_tree(ready, /*wait_out_holds=*/false);
        if (!staging.empty()) (void)platform::remove_tree(staging, /*wait_out_holds=*/false);
        if (made_folder) RemoveDirectoryW(folder.c_str());
        return error;
    };

    // 2. What a killed run left half done is put right before anything is
    // removed: a whole Release is back in place.
    if (auto recovered = recover_release(folder); !recovered)
        return failed(InstallStep::recovery, kRecoveryFailed, recovered.error());

    // 3. The old application folder must be able to go; it stays whole, in
    // place, until the new one is whole beside it.
    if (auto checked = check_release_can_go(folder); !checked)
        return undo(failed(InstallStep::old_release, kOldReleaseFailed, checked.error()));

    // 4. Unpack into a hidden staging folder on the same volume; every entry
    // lies under Release/. A failure (a full disk, a damaged archive) leaves
    // the old Release as it was.
    auto made_staging = make_staging_folder(folder);
    if (!made_staging)
        return undo(failed(InstallStep::unpack, kUnpackFailed, made_staging.error()));
    staging = std::move(*made_staging);
    auto unpacked = extract_payload(staging, settings.progress);
    if (!unpacked)
        return undo(failed(InstallStep::unpack, kUnpackFailed, unpacked.error().text,
                           unpacked.error().system_code));

    // 5. The main executable must have arrived; the message names where it
    // is looked for once installed.
    const std::wstring staged_release = platform::join_path(staging, product::kAppFolder.wide());
    if (!platform::path_exists(
            platform::join_path(staged_release, product::kMainExecutable.wide())))
        return undo(failed(InstallStep::main_executable, kMainExecutableMissing,
                           platform::narrow(plan.main_executable)));

    // 6. The new uninstall script waits in the staging folder, and the old
    // one must be replaceable, so that nothing of this can fail once the
    // new Release is in.
    const std::wstring staged_script =
        platform::join_path(staging, product::kUninstallScript.wide());
    if (auto written = write_uninstall_script_to(staged_script, folder); !written)
        return undo(failed(InstallStep::script, kScriptFailed, written.error()));
    if (auto replaceable = platform::check_replaceable(plan.uninstall_script); !replaceable)
        return undo(failed(InstallStep::script, kScriptFailed, replaceable.error()));

    // 7. The new tree leaves the staging folder for its sibling name: it can
    // be moved, so the swap has nothing left to wait for.
    auto moved_out = move_out_of_staging(folder, staging);
    if (!moved_out)
        return undo(failed(InstallStep::new_release, kNewReleaseFailed, moved_out.error()));
    ready = std::move(*moved_out);

    // 8. The swap.
    if (auto swapped = swap_in(folder, ready); !swapped) {
        const SwapError& error = swapped.error();
        if (!error.old_set_aside)
            return undo(failed(InstallStep::old_release, kOldReleaseFailed, error.cause));
        if (!error.not_put_back)
            return undo(failed(InstallStep::new_release, kNewReleaseFailed, error.cause));
        // Both trees are whole under their own names; the next run puts one
        // in place. Nothing of them may go now.
        return failed(InstallStep::new_release, kNewReleaseFailed,
                      error.cause.text() + kOldNotPutBack + error.not_put_back->text(),
                      error.cause.error.code);
    }

    // From here on the new application is in place. Whatever follows ends
    // with what this run and earlier ones set aside gone (the staging folder
    // and the old tree among the marked copies), without waiting for holds:
    // what stays is hidden and goes with the next run.
    const auto failed_after_swap = [&](InstallStep step, const char* prefix,
                                       std::string_view detail, uint32_t code) {
        remove_left_overs(folder);
        return failed(step, prefix, detail, code, /*applied=*/true);
    };

    // 9. The uninstall script.
    if (auto replaced = platform::replace_file(staged_script, plan.uninstall_script); !replaced)
        return failed_after_swap(InstallStep::script, kScriptFailed, replaced.error().text(),
                                 replaced.error().code);

    // 10. The uninstall key, its nine values, and what Apps & features shows
    // of the unpacked size and the date.
    if (auto registered = register_uninstall_entry(
            folder, plan.main_executable, plan.uninstall_script, *unpacked, settings.uninstall_key);
        !registered)
        return failed_after_swap(InstallStep::registration, "", registered.error(), 0);

    // 11. The Start Menu shortcut, always.
    if (auto shortcut = create_start_menu_shortcut(plan.main_executable); !shortcut)
        return failed_after_swap(InstallStep::start_menu, "", shortcut.error(), 0);

    // 12. The copies go.
    remove_left_overs(folder);

    Installed installed{platform::narrow(plan.main_executable),
                        platform::narrow(chosen_folder_of(folder).value_or(std::wstring())),
                        *unpacked,
                        {}};
    // 13. One installation: the earlier one in another folder goes.
    if (previous) {
        if (auto removed = remove_previous_install(*previous); !removed)
            installed.previous_left = removed.error().text();
    }
    return installed;
}

}  // namespace quenlet::install
