// Copy, LZMA and LZMA2 sources: each decodes straight into its own window
// and hands out the bytes just written, one bounded run at a time.
#include "codec/lzma/lzma_sources.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "codec/lzma/lzma2_decoder.h"
#include "codec/lzma/lzma_decoder.h"

namespace quenlet::codec {

std::unique_ptr<std::uint8_t[]> allocate_bytes(std::size_t size) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

std::expected<std::vector<std::uint8_t>, ReaderError> read_all(ByteSource& source,
                                                               std::uint64_t size) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(size));
    for (;;) {
        auto piece = source.next();
        if (!piece) return std::unexpected(piece.error());
        if (piece->empty()) break;
        if (piece->size() > size - out.size()) return std::unexpected(ReaderError::corrupt_data);
        out.insert(out.end(), piece->begin(), piece->end());
    }
    if (out.size() != size) return std::unexpected(ReaderError::corrupt_data);
    return out;
}

void WindowSource::prefault(std::size_t begin, std::size_t end) {
    // The smallest page size of the systems we build for.
    constexpr std::uintptr_t kPage = 4096;
    if (buffer_.data() == nullptr || begin >= end || end > window_size_) return;
    const auto base = reinterpret_cast<std::uintptr_t>(buffer_.data());
    for (std::uintptr_t page = (base + begin + kPage - 1) & ~(kPage - 1); page < base + end;
         page += kPage)
        *reinterpret_cast<volatile std::uint8_t*>(page) = 0;
}

namespace {

class CopySource final : public ByteSource {
  public:
    explicit CopySource(std::span<const std::uint8_t> data) : data_(data) {}
    Piece next() override {
        const std::size_t n = std::min(data_.size(), WindowSource::kPieceSize);
        auto piece = data_.first(n);
        data_ = data_.subspan(n);
        return piece;
    }

  private:
    std::span<const std::uint8_t> data_;
};

class ExactSource final : public ByteSource {
  public:
    ExactSource(std::unique_ptr<ByteSource> input, std::uint64_t size)
        : input_(std::move(input)), left_(size) {}
    Piece next() override {
        if (failed_) return std::unexpected(ReaderError::corrupt_data);
        auto piece = input_->next();
        if (!piece) return piece;
        if (piece->size() > left_ || (piece->empty() && left_ != 0)) {
            failed_ = true;
            return std::unexpected(ReaderError::corrupt_data);
        }
        left_ -= piece->size();
        return piece;
    }

  private:
    std::unique_ptr<ByteSource> input_;
    std::uint64_t left_;
    bool failed_ = false;
};

// Input consumed before the releaser hears of it.
constexpr std::size_t kReleaseStep = std::size_t{1} << 20;

struct LzmaStep {
    std::unique_ptr<LzmaDecoder> decoder;
    const std::uint8_t* in;
    const std::uint8_t* end;
    bool operator()(LzmaWindow& w, std::size_t limit) {
        const LzmaResult r = decoder->decode(w, limit, in, end);
        return r == LzmaResult::ok || (r == LzmaResult::end_marker && w.pos == limit);
    }
    // Whatever ends the stream (flush or end marker), no input may be left.
    bool finish(const LzmaWindow& w) {
        return decoder->finish_stream(w.processed, in, end) && in == end;
    }
    const std::uint8_t* position() const { return in; }
};

struct Lzma2Step {
    Lzma2Decoder decoder;
    bool operator()(LzmaWindow& w, std::size_t limit) {
        return decoder.decode(w, limit) == Lzma2Decoder::Status::ok;
    }
    bool finish(const LzmaWindow&) { return decoder.finish(); }
    const std::uint8_t* position() const { return decoder.position(); }
};

// Shared run-handling of LZMA and LZMA2: `Step` decodes up to a limit.
template <typename Step>
class DecoderSource final : public WindowSource {
  public:
    DecoderSource(WindowBuffer buffer, std::size_t size, std::uint64_t dictionary,
                  std::uint64_t total, Step step, const InputReleaser* releaser, InputOwner owner)
        : left_(total),
          step_(std::move(step)),
          released_(step_.position()),
          owner_(std::move(owner)) {
        if (releaser != nullptr && *releaser) releaser_ = *releaser;
        buffer_ = std::move(buffer);
        window_size_ = size;
        window_.buf = buffer_.data();
        window_.size = size;
        window_.dictionary = dictionary;
        // An empty stream still has to end the way the format says.
        if (left_ == 0 && !step_.finish(window_)) failed_ = true;
    }

    // Damage ends the stream, but the bytes decoded before it are handed out
    // first and the error by the call after: whoever reads the runs then
    // meets it among the bytes it was met at, wherever the run began.
    Piece next() override {
        if (failed_) return std::unexpected(ReaderError::corrupt_data);
        if (left_ == 0) return std::span<const std::uint8_t>{};
        if (window_.pos == window_.size) window_.pos = 0;
        const std::size_t start = window_.pos;
        const std::size_t limit = start + static_cast<std::size_t>(std::min<std::uint64_t>(
                                              {kPieceSize, window_.size - start, left_}));
        const bool whole = step_(window_, limit) && window_.pos == limit;
        const std::size_t end = window_.pos;
        left_ -= end - start;
        // The end is checked with the last run; damage there comes with the
        // call after it, which a reader must make even when it has all the
        // bytes it expects.
        failed_ = !whole || (left_ == 0 && !step_.finish(window_));
        if (end == start) return std::unexpected(ReaderError::corrupt_data);
        const std::uint8_t* at = step_.position();
        if (releaser_ && static_cast<std::size_t>(at - released_) >= kReleaseStep) {
            releaser_(std::span<const std::uint8_t>(released_, at));
            released_ = at;
        }
        return std::span<const std::uint8_t>(window_.buf + start, end - start);
    }

  private:
    LzmaWindow window_;
    std::uint64_t left_;
    bool failed_ = false;
    Step step_;
    const std::uint8_t* released_;
    InputReleaser releaser_;
    InputOwner owner_;
};

// The dictionary the coder properties declare, at least kLzmaMinDictionary.
std::expected<std::uint64_t, ReaderFailure> declared_dictionary(
    bool lzma2, std::span<const std::uint8_t> properties) {
    std::uint64_t dictionary = 0;
    if (lzma2) {
        if (properties.size() != 1 || !lzma2_dictionary_size(properties[0], dictionary))
            return std::unexpected(ReaderFailure{ReaderError::malformed, "bad LZMA2 properties"});
    } else {
        LzmaProperties props;
        if (properties.size() != 5 || !lzma_properties_from_byte(properties[0], props))
            return std::unexpected(ReaderFailure{ReaderError::malformed, "bad LZMA properties"});
        dictionary = std::uint64_t{properties[1]} | std::uint64_t{properties[2]} << 8 |
                     std::uint64_t{properties[3]} << 16 | std::uint64_t{properties[4]} << 24;
    }
    return std::max(dictionary, kLzmaMinDictionary);
}

}  // namespace

std::unique_ptr<ByteSource> make_copy_source(std::span<const std::uint8_t> packed) {
    return std::make_unique<CopySource>(packed);
}

std::unique_ptr<ByteSource> make_exact_source(std::unique_ptr<ByteSource> input,
                                              std::uint64_t size) {
    return std::make_unique<ExactSource>(std::move(input), size);
}

std::expected<LzmaWindowPlan, ReaderFailure> plan_lzma_window(
    bool lzma2, std::span<const std::uint8_t> properties, std::uint64_t unpacked_size,
    std::size_t slack) {
    auto dictionary = declared_dictionary(lzma2, properties);
    if (!dictionary) return std::unexpected(dictionary.error());
    // LZMA2 allows lc + lp up to 4 in any chunk.
    LzmaProperties props{4, 0, 0};
    if (!lzma2) lzma_properties_from_byte(properties[0], props);
    // The whole output when it fits in dictionary + slack. A window that
    // wraps also holds the bytes a match copy may write ahead of itself, so
    // they never land on history still in reach (kLzmaWriteAhead).
    const std::uint64_t window = std::min(unpacked_size, *dictionary + slack + kLzmaWriteAhead);
    return LzmaWindowPlan{lzma2, *dictionary, window, LzmaDecoder::probability_bytes(props)};
}

WindowSourceResult make_lzma_source(const LzmaWindowPlan& plan,
                                    std::span<const std::uint8_t> properties,
                                    std::span<const std::uint8_t> packed,
                                    std::uint64_t unpacked_size, WindowPool* pool,
                                    const InputReleaser* releaser, InputOwner owner) {
    const auto refused = std::unexpected(ReaderFailure{ReaderError::memory_limit, {}});
    if (plan.window > SIZE_MAX) return refused;
    const auto size = static_cast<std::size_t>(plan.window);
    auto buffer = WindowPool::take(pool, size);
    if (!buffer) return refused;
    if (plan.lzma2)
        return std::make_unique<DecoderSource<Lzma2Step>>(
            std::move(buffer), size, plan.dictionary, unpacked_size,
            Lzma2Step{Lzma2Decoder(packed)}, releaser, std::move(owner));
    LzmaProperties props;
    lzma_properties_from_byte(properties[0], props);
    auto decoder = std::make_unique<LzmaDecoder>();
    decoder->set_properties(props);
    decoder->reset_state();
    const std::uint8_t* in = packed.data();
    const std::uint8_t* end = in + packed.size();
    // Started even for an empty stream: its five bytes are checked like any.
    if (!decoder->start(in, end))
        return std::unexpected(ReaderFailure{ReaderError::corrupt_data, {}});
    return std::make_unique<DecoderSource<LzmaStep>>(
        std::move(buffer), size, plan.dictionary, unpacked_size,
        LzmaStep{std::move(decoder), in, end}, releaser, std::move(owner));
}

}  // namespace quenlet::codec
