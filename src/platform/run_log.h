// One run's log for whoever deploys the installer (the silent run's /LOG=):
// UTF-8 lines, each a local time stamp and one record, appended to a file
// the caller names. Portable: what is recorded and how a line reads. The
// file is log_file.h's; the Win32 facts (time, Windows version) come from
// the caller.
//
// It records paths, the product's own texts, system error texts and
// numbers; never anything else a user typed.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>


namespace quenlet::platform {

struct LocalTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

struct RunFacts {
    std::string installer_version;  // from the executable's version block
    std::string payload_version;    // the version the uninstall key registers
    std::string windows_version;    // e.g. "10.0.19045"
    std::string folder;             // the parent folder asked for; empty: none given
    bool desktop_shortcut = true;
};

// A command's argument that names a path, the only kind recorded.
using PathArgument = std::pair<std::string_view, std::string_view>;  // key, value

class RunLog {
  public:
    // `append` writes one line's bytes, line end included; a failure there
    // is the writer's to swallow. `local_time` stamps lines, `now_ms` is a
    // monotonic clock for durations.
    RunLog(std::function<void(std::string_view bytes)> append,
           std::function<LocalTime()> local_time, std::function<uint64_t()> now_ms);

    void started(const RunFacts& facts);
    // A command, its path arguments, its reply and how long it took.
    void command(std::string_view name, std::span<const PathArgument> paths,
                 const std::expected<std::string, std::string>& reply, uint64_t milliseconds);
    // The retrying layer paused before trying again (`error` is what the try
    // before it met), or ended after retries: succeeded with `error` empty,
    // else gave up on `error`.
    void retry_pause(std::string_view error, uint32_t attempt, uint32_t pause_ms,
                     uint64_t waited_ms);
    void retry_end(std::string_view error, uint32_t attempts, uint64_t waited_ms);
    // A failure that the step it happened in goes on from; `error` is the
    // system error text, which carries the code.
    void error(std::string_view what, std::string_view error);
    // A line the run showed as its failure.
    void failure(std::string_view text);
    void note(std::string_view text);
    void ended(int exit_code);

    uint64_t now_ms() const { return now_ms_(); }

  private:
    void line(std::string_view text);

    std::function<void(std::string_view)> append_;
    std::function<LocalTime()> local_time_;
    std::function<uint64_t()> now_ms_;
    std::mutex mutex_;  // lines come from more than one thread
};

// The run's log while one is open; the calls below then record into it and
// do nothing otherwise, so that any layer records with one call.
class ActiveLog {
  public:
    explicit ActiveLog(RunLog& log);
    ~ActiveLog();
    ActiveLog(const ActiveLog&) = delete;
    ActiveLog& operator=(const ActiveLog&) = delete;
};

RunLog* active_log();
void log_note(std::string_view text);
void log_error(std::string_view what, std::string_view error);

// `text` as one line's record: control characters (a line break in an error
// text) written as \r, \n, \t or \xNN.
std::string one_line(std::string_view text);

}  // namespace quenlet::platform
