// The Win32 side of the run log (run_log.h): the file it appends to, the
// local time that stamps its lines, and the Windows version it records.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/error_text.h"
#include "platform/handle.h"
#include "platform/retry.h"
#include "platform/run_log.h"

namespace quenlet::platform {

// A file opened once for appending, created when missing. Readers and other
// writers may share it, so a package manager can follow it while it grows.
class LogFile {
  public:
    static std::expected<LogFile, OsError> open(const std::wstring& path);

    // Writes at the file's end. A failure (a full disk) is dropped: the log
    // never changes how the run ends.
    void append(std::string_view bytes) const;

  private:
    explicit LogFile(UniqueHandle file) : file_(std::move(file)) {}
    UniqueHandle file_;
};

// Records each pause of the retrying layer and how its tries ended in `log`.
RetryObserver retry_recorder(RunLog& log);

LocalTime local_time_now();
uint64_t monotonic_ms();

// "major.minor.build" as the system reports it, whatever the executable's
// manifest declares (GetVersionEx answers in the manifest's terms).
std::string windows_version();

}  // namespace quenlet::platform
