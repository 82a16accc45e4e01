#include "app/unattended.h"

#include <windows.h>

#include <objbase.h>

#include <optional>

#include "app/command_log.h"
#include "app/commands.h"
#include "app/console.h"
#include "app/silent_install.h"
#include "app/version_block.h"
#include "install/payload.h"
#include "install/product.h"
#include "platform/handle.h"
#include "platform/log_file.h"
#include "platform/retry.h"
#include "platform/wide.h"
#include "shell/single_instance.h"

namespace quenlet::app {
namespace {

// What the executable's version block says of it, as Explorer shows it.
std::string installer_version() {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_VERSION);
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const auto* data = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    if (!data) return "(no version block)";
    const auto version =
        version_string(std::span(data, SizeofResource(nullptr, found)), u"ProductVersion");
    return version ? *version : "(no version in the version block)";
}

// The log /LOG= asks for, open for this run. A file that cannot be opened
// (a read-only folder, a folder in its place, a file held by another
// program) costs the run nothing but one line on standard error.
class SilentRunLog {
  public:
    SilentRunLog(const Switches& switches, Console& console) {
        if (switches.log_path.empty()) return;
        auto opened = platform::LogFile::open(platform::widen(switches.log_path));
        if (!opened) {
            console.err("cannot write the log " + switches.log_path + ": " + opened.error().text());
            return;
        }
        file_.emplace(std::move(*opened));
        log_.emplace([this](std::string_view bytes) { file_->append(bytes); },
                     platform::local_time_now, platform::monotonic_ms);
        active_.emplace(*log_);
        platform::set_retry_observer(platform::retry_recorder(*log_));
        log_->started({installer_version(), install::display_version(), platform::windows_version(),
                       switches.folder, switches.desktop_shortcut});
    }
    ~SilentRunLog() {
        if (log_) platform::set_retry_observer({});
    }

    // The run's last record: the code it ends with.
    int ended(int code) {
        if (log_) log_->ended(code);
        return code;
    }
    // A failure as the run showed it on standard error.
    void failure(std::string_view line) {
        if (log_) log_->failure(line);
    }

  private:
    std::optional<platform::LogFile> file_;
    std::optional<platform::RunLog> log_;
    std::optional<platform::ActiveLog> active_;
};

}  // namespace

bool silent_run_active() {
    platform::UniqueHandle held(
        OpenMutexW(SYNCHRONIZE, FALSE, install::product::kSilentRunName.utf16));
    return static_cast<bool>(held);
}

int run_unattended(const std::expected<Switches, std::string>& switches) {
    Console console;
    if (!switches) {
        console.err(switches.error());
        console.err(usage_text());
        return kExitBadCommandLine;
    }
    if (switches->mode == StartMode::usage) {
        console.out(usage_text());
        return kExitInstalled;
    }

    // Opened first, so that every way the run ends is in it.
    SilentRunLog log(*switches, console);

    // Never beside the window or another silent run: both would unpack into
    // the same folders. A name held by an object of another kind is no start
    // of ours (see run), so it does not stop this one. The marker comes
    // first: a windowed start that finds the instance name taken finds it too.
    platform::UniqueHandle silent_marker(
        CreateMutexW(nullptr, FALSE, install::product::kSilentRunName.utf16));
    shell::InstanceClaim instance = shell::claim_instance(install::product::kInstanceName.utf16);
    if (instance.maybe_ours()) {
        console.err(kAlreadyRunningText);
        log.failure(kAlreadyRunningText);
        return log.ended(kExitAlreadyRunning);
    }

    // The command bodies use COM (known folders), as on the window's command thread.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    const int code =
        run_silent_install(logged_engine(real_silent_engine()), *switches,
                           SilentOutput{[&console](std::string_view line) { console.out(line); },
                                        [&console, &log](std::string_view line) {
                                            console.err(line);
                                            log.failure(line);
                                        }});
    if (com) CoUninitialize();
    return log.ended(code);
}

}  // namespace quenlet::app
