/*
 * Puts archive entries on disk through Win32 calls. Entry paths first pass through full_path, and
 * failures end in io_error, which builds the message and records the first system code in an
 * atomic that threads share. open_file hands out a DiskFileWriter that gathers small pieces in
 * memory, so a write error may surface only at a later write or at finish. The writer refers back
 * to its sink, which must outlive it.
 */
#include "install/disk_sink.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/changes.h"
#include "platform/error_text.h"
#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/path.h"
#include "platform/wide.h"

namespace quenlet::install {
namespace {

constexpr size_t kBufferSize = DiskSink::kBufferSize;

}  // namespace

std::string DiskSink::io_error(std::string_view what, const std::wstring& path, uint32_t code) {
    uint32_t none = 0;
    // The exchange succeeds only while the field is still 0: codes 112 and then 5 leave 112,
    // whichever threads report them.
    first_error_code_.compare_exchange_strong(none, code);
    return std::string(what) + " '" + platform::narrow(path) +
           "': " + platform::system_error_text(code);
}

namespace {

// finish must be called to complete a file: nothing here flushes on destruction, so a writer
// dropped earlier loses the bytes still in its buffer.
class DiskFileWriter final : public codec::FileWriter {
  public:
    DiskFileWriter(DiskSink& sink, std::wstring path, platform::UniqueHandle file,
                   const std::function<void(uint64_t)>& on_written)
        : sink_(sink), path_(std::move(path)), file_(std::move(file)), on_written_(on_written) {
        buffer_.reserve(kBufferSize);
    }

    codec::Result write(std::span<const std::uint8_t> bytes) override {
        // Counted when handed over, before buffering: bytes whose write fails later have been
        // reported already.
        if (on_written_) on_written_(bytes.size());
        // Large pieces skip the buffer once it is empty.
        if (buffer_.empty() && bytes.size() >= kBufferSize) return write_through(bytes);
        while (!bytes.empty()) {
            // With 1,000,000 bytes buffered and 100,000 arriving, 48,576 fill the buffer to
            // 1,048,576, it is flushed, and the next round keeps the other 51,424.
            const size_t take = std::min(kBufferSize - buffer_.size(), bytes.size());
            buffer_.insert(buffer_.end(), bytes.begin(),
                           bytes.begin() + static_cast<ptrdiff_t>(take));
            bytes = bytes.subspan(take);
            if (buffer_.size() == kBufferSize) {
                if (auto flushed = flush(); !flushed) return flushed;
            }
        }
        return {};
    }

    codec::Result finish() override {
        if (auto flushed = flush(); !flushed) return flushed;
        // The handle is released first so that file_ does not close it a second time, and closed
        // by hand so that a failing close is reported.
        if (!CloseHandle(file_.release())) {
            return std::unexpected(sink_.io_error("cannot write file", path_, GetLastError()));
        }
        return {};
    }

  private:
    codec::Result flush() {
        auto written = write_through(buffer_);
        // Cleared after a failure too, so those bytes are not tried again; the reserved capacity
        // stays for the next round.
        buffer_.clear();
        return written;
    }

    codec::Result write_through(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            // WriteFile takes a 32-bit count, so pieces are capped at 1 GiB: 2.5 GiB goes out as
            // 1, 1 and 0.5.
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            platform::before_change(platform::Change::write_data, path_);
            if (!WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr)) {
                return std::unexpected(sink_.io_error("cannot write file", path_, GetLastError()));
            }
            // A success that wrote nothing would repeat this loop forever; it sets no error of its
            // own, so a code is supplied.
            if (written == 0) {
                return std::unexpected(
                    sink_.io_error("cannot write file", path_, ERROR_WRITE_FAULT));
            }
            bytes = bytes.subspan(written);
        }
        return {};
    }

    DiskSink& sink_;
    std::wstring path_;
    platform::UniqueHandle file_;
    const std::function<void(uint64_t)>& on_written_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

std::wstring DiskSink::full_path(std::string_view entry_path) const {
    std::wstring relative = platform::widen(entry_path);
    // open_file finds the parent folder by the last backslash, so "Release/a.dll" has to become
    // "Release\a.dll" here.
    std::replace(relative.begin(), relative.end(), L'/', L'\\');
    return platform::join_path(destination_, relative);
}

codec::Result DiskSink::create_directory(std::string_view entry_path) {
    const std::wstring path = full_path(entry_path);
    if (auto made = platform::create_directories(path); !made) {
        return std::unexpected(io_error("cannot create folder", path, made.error().code));
    }
    return {};
}

std::expected<std::unique_ptr<codec::FileWriter>, std::string> DiskSink::open_file(
    std::string_view entry_path) {
    const std::wstring path = full_path(entry_path);
    const size_t separator = path.find_last_of(L'\\');
    if (separator != std::wstring::npos) {
        // A failure here shows up as the failure to create the file below.
        const std::wstring parent = path.substr(0, separator);
        // Made on demand, so a file entry does not depend on its folder's entry having come first.
        if (!platform::is_directory(parent)) (void)platform::create_directories(parent);
    }
    // A new file where there is none, the usual case: Wine carries out
    // CREATE_ALWAYS as an open and a truncation to zero, and ext4 takes a file
    // truncated to zero for one being replaced, so it sends the data to the
    // disk at close and the next flush anywhere on the volume (the uninstall
    // script's) waits for the whole payload. Only a file that is there is
    // replaced.
    const auto create = [&path](DWORD disposition) {
        platform::before_change(platform::Change::make_file, path);
        return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    platform::UniqueHandle file(create(CREATE_NEW));
    // Other failures of the first attempt are not retried; their code goes into the error below.
    if (!file && GetLastError() == ERROR_FILE_EXISTS) file.reset(create(CREATE_ALWAYS));
    if (!file) return std::unexpected(io_error("cannot create file", path, GetLastError()));
    return std::make_unique<DiskFileWriter>(*this, path, std::move(file), on_written_);
}

codec::Result DiskSink::remove_file(std::string_view entry_path) {
    const std::wstring path = full_path(entry_path);
    platform::before_change(platform::Change::remove, path);
    if (!DeleteFileW(path.c_str())) {
        const DWORD code = GetLastError();
        // A file or parent folder that is already gone counts as removed, so repeating a removal
        // does no harm.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            return std::unexpected(io_error("cannot remove file", path, code));
    }
    return {};
}

bool DiskSink::exists(std::string_view entry_path) {
    if (GetFileAttributesW(full_path(entry_path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD code = GetLastError();
    return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
}

codec::Result DiskSink::remove_empty_directory(std::string_view entry_path) {
    const std::wstring path = full_path(entry_path);
    // A link in the folder's place was not made by an entry: it stays.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // RemoveDirectoryW would delete such a link itself. A failed attribute query also ends here,
    // as success.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return {};
    platform::before_change(platform::Change::remove, path);
    if (!RemoveDirectoryW(path.c_str())) {
        const DWORD code = GetLastError();
        // A folder that still holds something is left standing and reported as success.
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND &&
            code != ERROR_DIR_NOT_EMPTY)
            return std::unexpected(io_error("cannot remove folder", path, code));
    }
    return {};
}

}  // namespace quenlet::install
