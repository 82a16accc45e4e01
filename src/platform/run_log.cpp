/*
 * Turns the events of a run into stamped single-line records and hands each to the caller's append
 * function. The recording calls compose their text and pass it to `line`, which stamps, escapes
 * and appends it under the mutex. A process-wide pointer, set for the lifetime of an ActiveLog,
 * lets the free functions reach the log without a reference being passed down to them.
 */
#include "platform/run_log.h"

#include <atomic>
#include <cstdio>

namespace quenlet::platform {
namespace {

// Does not own the log; atomic because recording threads read it while ActiveLog sets or clears
// it.
std::atomic<RunLog*> active{nullptr};

// The usual four-digit year gives 24 characters, trailing space included, so 32 bytes leave room
// for the terminator.
std::string stamp(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return text;
}

}  // namespace

std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass unchanged; as a negative char they would
        // fall below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

RunLog::RunLog(std::function<void(std::string_view)> append, std::function<LocalTime()> local_time,
               std::function<uint64_t()> now_ms)
    : append_(std::move(append)), local_time_(std::move(local_time)), now_ms_(std::move(now_ms)) {}

void RunLog::line(std::string_view text) {
    // Held across stamping and appending, so that lines are written in the order they were
    // stamped. Neither callback may log to this object: the mutex is not recursive.
    const std::lock_guard lock(mutex_);
    std::string bytes = stamp(local_time_());
    bytes += one_line(text);
    // Added after `one_line`, which would otherwise escape the line end too.
    bytes += "\r\n";
    append_(bytes);
}

void RunLog::started(const RunFacts& facts) {
    line("quenlet " + facts.installer_version + " started without a window; payload " +
         facts.payload_version + "; Windows " + facts.windows_version);
    line(facts.folder.empty()
             ? std::string("folder: not given, the recorded or default one follows")
             : "folder: " + facts.folder);
    line(std::string("desktop shortcut: ") + (facts.desktop_shortcut ? "yes" : "no"));
}

// With one path the record reads like "command x (key: value) ok in 12 ms: reply"; with no paths
// the loop does not run and no brackets appear.
void RunLog::command(std::string_view name, std::span<const PathArgument> paths,
                     const std::expected<std::string, std::string>& reply, uint64_t milliseconds) {
    std::string text = "command ";
    text += name;
    for (size_t i = 0; i < paths.size(); ++i) {
        text += i == 0 ? " (" : ", ";
        text += paths[i].first;
        text += ": ";
        text += paths[i].second;
        if (i + 1 == paths.size()) text += ")";
    }
    text += reply ? " ok in " : " failed in ";
    text += std::to_string(milliseconds);
    text += " ms: ";
    text += reply ? *reply : reply.error();
    line(text);
}

void RunLog::retry_pause(std::string_view error, uint32_t attempt, uint32_t pause_ms,
                         uint64_t waited_ms) {
    line("retrying: attempt " + std::to_string(attempt) + " met " + std::string(error) +
         "; waiting " + std::to_string(pause_ms) + " ms (" + std::to_string(waited_ms) +
         " ms so far)");
}

void RunLog::retry_end(std::string_view error, uint32_t attempts, uint64_t waited_ms) {
    if (error.empty()) {
        line("retrying: attempt " + std::to_string(attempts) + " succeeded after " +
             std::to_string(waited_ms) + " ms");
    } else {
        line("retrying: gave up after attempt " + std::to_string(attempts) + " and " +
             std::to_string(waited_ms) + " ms: " + std::string(error));
    }
}

void RunLog::error(std::string_view what, std::string_view error) {
    line("error: " + std::string(what) + ": " + std::string(error));
}

void RunLog::failure(std::string_view text) {
    line("failed: " + std::string(text));
}

void RunLog::note(std::string_view text) {
    line(text);
}

void RunLog::ended(int exit_code) {
    line("exit code " + std::to_string(exit_code));
}

ActiveLog::ActiveLog(RunLog& log) {
    active = &log;
}

ActiveLog::~ActiveLog() {
    // Clears the pointer rather than restoring an earlier log, so ActiveLog objects do not nest.
    active = nullptr;
}

RunLog* active_log() {
    return active.load();
}

void log_note(std::string_view text) {
    // One load into a local, so that the null test and the call use the same pointer.
    if (RunLog* log = active.load()) log->note(text);
}

void log_error(std::string_view what, std::string_view error) {
    if (RunLog* log = active.load()) log->error(what, error);
}

}  // namespace quenlet::platform
