// The archive reader's sink on Windows: entries become folders and files
// under a destination folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "codec/sevenz/sevenz.h"

namespace quenlet::install {

// Entry paths arrive relative, '/'-separated and checked to stay inside the
// destination. Errors name the path and carry the system error text. Holds no
// state besides the destination, the callback and the first system error
// code met: the reader's threads share it freely.
class DiskSink final : public codec::ExtractSink {
  public:
    // Bytes each open file buffers before it writes them: large enough that
    // the per-call cost of WriteFile vanishes, small enough to stay out of
    // the way of the decoders' memory (ExtractOptions::writer_memory).
    static constexpr size_t kBufferSize = size_t{1} << 20;

    // `on_written` (may be empty) is told how many bytes each write handed
    // over, on the thread that writes: several threads may call it at once.
    explicit DiskSink(std::wstring destination, std::function<void(uint64_t)> on_written = {})
        : destination_(std::move(destination)), on_written_(std::move(on_written)) {}

    codec::Result create_directory(std::string_view path) override;
    std::expected<std::unique_ptr<codec::FileWriter>, std::string> open_file(
        std::string_view path) override;
    codec::Result remove_file(std::string_view path) override;
    codec::Result remove_empty_directory(std::string_view path) override;
    // Anything but a plain "not there" counts as there, so a failed parallel
    // run never removes what it cannot tell it made.
    bool exists(std::string_view path) override;

    // The system error code of the first failure, 0 when none: a caller tells
    // a full disk or a file in use from other faults by it.
    uint32_t first_error_code() const { return first_error_code_.load(); }

    // "<what> '<path>': <system error text>", the code kept as the first.
    std::string io_error(std::string_view what, const std::wstring& path, uint32_t code);

  private:
    std::wstring full_path(std::string_view entry_path) const;

    std::wstring destination_;
    std::function<void(uint64_t)> on_written_;
    std::atomic<uint32_t> first_error_code_ = 0;
};

}  // namespace quenlet::install
