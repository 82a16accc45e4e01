// Byte sources for the stream coders of a 7z folder: Copy, LZMA and LZMA2,
// each decoding one packed stream held in memory.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "codec/byte_source.h"

namespace quenlet::codec {

// Memory left for the decoders of one operation; every window and buffer is
// charged to it before it is allocated.
struct MemoryBudget {
    std::uint64_t left;
    bool take(std::uint64_t bytes) {
        if (bytes > left) return false;
        left -= bytes;
        return true;
    }
};

// A decoder writing into a circular window and handing out runs of it.
class WindowSource : public ByteSource {
  public:
    static constexpr std::size_t kPieceSize = std::size_t{256} << 10;
    std::size_t window_size() const { return window_size_; }

  protected:
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t window_size_ = 0;
};

// Told about archive bytes a decoder has read and will not read again, so the
// owner of a mapped archive can let their pages go. May be called from a
// worker thread.
using InputReleaser = std::function<void(std::span<const std::uint8_t>)>;

using SourceResult = std::expected<std::unique_ptr<ByteSource>, std::string>;
using WindowSourceResult = std::expected<std::unique_ptr<WindowSource>, std::string>;

std::unique_ptr<ByteSource> make_copy_source(std::span<const std::uint8_t> packed);

// `slack` is room beyond the dictionary that lets a reader on another thread
// lag behind the decoder; 0 when the reader is the caller itself.
WindowSourceResult make_lzma_source(std::span<const std::uint8_t> properties,
                                    std::span<const std::uint8_t> packed,
                                    std::uint64_t unpacked_size, std::size_t slack,
                                    MemoryBudget& budget, const InputReleaser* releaser = nullptr);
WindowSourceResult make_lzma2_source(std::span<const std::uint8_t> properties,
                                     std::span<const std::uint8_t> packed,
                                     std::uint64_t unpacked_size, std::size_t slack,
                                     MemoryBudget& budget, const InputReleaser* releaser = nullptr);

}  // namespace quenlet::codec
