// Byte sources for the stream coders of a 7z folder: Copy, LZMA and LZMA2,
// each decoding one packed stream held in memory.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "codec/byte_source.h"
#include "codec/lzma/window_pool.h"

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
    // The window's memory, for a caller that has read a stream whose window
    // held all of it; the source must not be read again.
    WindowBuffer take_window() { return std::move(buffer_); }
    // Writes the first byte of each memory page that starts inside
    // window[begin, end), so that the system has the page in place before
    // the decoder first writes there. The caller makes sure the decoder
    // writes nowhere in that range meanwhile; it overwrites those bytes later
    // and never reads a byte it has not written.
    void prefault(std::size_t begin, std::size_t end);

  protected:
    WindowBuffer buffer_;
    std::size_t window_size_ = 0;
};

// Told about archive bytes a decoder has read and will not read again, so the
// owner of a mapped archive can let their pages go. May be called from a
// worker thread.
using InputReleaser = std::function<void(std::span<const std::uint8_t>)>;

using SourceResult = std::expected<std::unique_ptr<ByteSource>, ReaderFailure>;
using WindowSourceResult = std::expected<std::unique_ptr<WindowSource>, ReaderFailure>;

std::unique_ptr<ByteSource> make_copy_source(std::span<const std::uint8_t> packed);

// Passes `input` through, which must deliver exactly `size` bytes: more, or an
// early end, is corrupt data.
std::unique_ptr<ByteSource> make_exact_source(std::unique_ptr<ByteSource> input,
                                              std::uint64_t size);

// An inner coder's whole output, when a decoder's input is not the archive's
// own bytes; shared so the source reading it keeps it alive.
using InputOwner = std::shared_ptr<const void>;

// The memory one LZMA (lzma2 false) or LZMA2 stream is decoded in, worked out
// from its properties alone: whoever plans a folder charges it, and the source
// made from it allocates exactly this.
struct LzmaWindowPlan {
    bool lzma2 = false;
    std::uint64_t dictionary = 0;     // as declared, at least kLzmaMinDictionary
    std::uint64_t window = 0;         // bytes of the window
    std::uint64_t probabilities = 0;  // bytes of the decoder's probabilities

    std::uint64_t memory() const { return window + probabilities; }
};

// `slack` is room beyond the dictionary that lets a reader on another thread
// lag behind the decoder; 0 when the reader is the caller itself. Bad
// properties are a malformed header.
std::expected<LzmaWindowPlan, ReaderFailure> plan_lzma_window(
    bool lzma2, std::span<const std::uint8_t> properties, std::uint64_t unpacked_size,
    std::size_t slack);

// Decodes `packed`, the coder's whole input, which must end where the stream
// does, in the window `plan` describes (charged already). `owner` holds
// `packed` when it is not part of the archive (then no releaser). The window
// comes from `pool` when there is one, and goes back to it.
WindowSourceResult make_lzma_source(const LzmaWindowPlan& plan,
                                    std::span<const std::uint8_t> properties,
                                    std::span<const std::uint8_t> packed,
                                    std::uint64_t unpacked_size, WindowPool* pool = nullptr,
                                    const InputReleaser* releaser = nullptr,
                                    InputOwner owner = nullptr);

}  // namespace quenlet::codec
