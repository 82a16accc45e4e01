// BCJ (x86) and BCJ2 decoding filters.
//
// BCJ rewrites the 32-bit operand of E8/E9 instructions from absolute back to
// relative; it needs four bytes of look-ahead, so the last four bytes of each
// run wait for the next one. BCJ2 keeps branch targets in separate streams
// and a range-coded bit per candidate opcode says whether it was converted.
#include "codec/lzma/filter_sources.h"

#include "codec/lzma/range_coder.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quenlet::codec {
namespace {

bool is_candidate(unsigned before, std::uint8_t b) {
    return (b & 0xFE) == 0xE8 || (before == 0x0F && (b & 0xF0) == 0x80);
}

// Copies src[0, size) to `out` up to and including the first BCJ2 branch
// candidate: an E8/E9 opcode, or 80..8F after 0F (a near Jcc); `prev` is the
// byte before src[0]. Returns the candidate's index, or size if there is none
// (all of it copied). Plain machine code holds one every few dozen bytes, so
// where the target has SSE2 each 16 bytes are loaded once, stored and
// scanned.
std::size_t copy_to_candidate(std::uint8_t* out, const std::uint8_t* src, std::size_t size,
                              unsigned prev) {
    if (size == 0) return 0;
    out[0] = src[0];
    if (is_candidate(prev, src[0])) return 0;
    std::size_t i = 1;
#if defined(__SSE2__)
    const __m128i mask_fe = _mm_set1_epi8(static_cast<char>(0xFE));
    const __m128i byte_e8 = _mm_set1_epi8(static_cast<char>(0xE8));
    const __m128i mask_f0 = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i byte_80 = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i byte_0f = _mm_set1_epi8(0x0F);
    for (; i + 16 <= size; i += 16) {
        __m128i cur;
        __m128i before;
        std::memcpy(&cur, src + i, 16);
        std::memcpy(&before, src + i - 1, 16);
        // All 16 go out even when a candidate ends the run among them: the
        // bytes after it are written again before they count.
        std::memcpy(out + i, &cur, 16);
        const __m128i call_jump = _mm_cmpeq_epi8(_mm_and_si128(cur, mask_fe), byte_e8);
        const __m128i jcc = _mm_and_si128(_mm_cmpeq_epi8(before, byte_0f),
                                          _mm_cmpeq_epi8(_mm_and_si128(cur, mask_f0), byte_80));
        const unsigned hits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(call_jump, jcc)));
        if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits));
    }
#endif
    for (; i < size; ++i) {
        out[i] = src[i];
        if (is_candidate(src[i - 1], src[i])) return i;
    }
    return size;
}

bool is_ms_byte(std::uint8_t b) {
    return b == 0 || b == 0xFF;
}

// Converts in place; returns how many leading bytes are final. `ip` is the
// stream position of data[0]; `mask` carries the recent-opcode history.
std::size_t x86_decode(std::uint8_t* data, std::size_t size, std::uint32_t ip,
                       std::uint32_t& mask_state) {
    static constexpr bool kAllowed[8] = {true, true, true, false, true, false, false, false};
    static constexpr unsigned kBitNumber[8] = {0, 1, 2, 2, 3, 3, 3, 3};
    if (size < 5) return 0;
    std::uint32_t mask = mask_state & 7;
    std::size_t pos = 0;
    std::size_t prev_pos = static_cast<std::size_t>(0) - 1;
    ip += 5;
    for (;;) {
        const std::size_t limit = size - 4;
        while (pos < limit && (data[pos] & 0xFE) != 0xE8) ++pos;
        if (pos >= limit) break;
        std::uint8_t* p = data + pos;
        const std::size_t gap = pos - prev_pos;
        if (gap > 3) {
            mask = 0;
        } else {
            mask = (mask << (gap - 1)) & 7;
            if (mask != 0) {
                const std::uint8_t b = p[4 - kBitNumber[mask]];
                if (!kAllowed[mask] || is_ms_byte(b)) {
                    prev_pos = pos;
                    mask = ((mask << 1) & 7) | 1;
                    ++pos;
                    continue;
                }
            }
        }
        prev_pos = pos;
        if (is_ms_byte(p[4])) {
            std::uint32_t src = std::uint32_t(p[4]) << 24 | std::uint32_t(p[3]) << 16 |
                                std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]);
            std::uint32_t dest;
            for (;;) {
                dest = src - (ip + static_cast<std::uint32_t>(pos));
                if (mask == 0) break;
                const unsigned index = kBitNumber[mask] * 8;
                if (!is_ms_byte(static_cast<std::uint8_t>(dest >> (24 - index)))) break;
                src = dest ^ ((1u << (32 - index)) - 1);
            }
            p[4] = static_cast<std::uint8_t>(~(((dest >> 24) & 1) - 1));
            p[3] = static_cast<std::uint8_t>(dest >> 16);
            p[2] = static_cast<std::uint8_t>(dest >> 8);
            p[1] = static_cast<std::uint8_t>(dest);
            pos += 5;
        } else {
            mask = ((mask << 1) & 7) | 1;
            ++pos;
        }
    }
    const std::size_t gap = pos - prev_pos;
    mask_state = gap > 3 ? 0 : ((mask << (gap - 1)) & 7);
    return pos;
}

class BcjX86Source final : public ByteSource {
  public:
    explicit BcjX86Source(std::unique_ptr<ByteSource> input) : input_(std::move(input)) {}

    Piece next() override {
        // Bytes handed out last time are done; keep the unconverted tail.
        if (handed_ != 0) {
            std::memmove(buffer_.data(), buffer_.data() + handed_, filled_ - handed_);
            filled_ -= handed_;
            handed_ = 0;
        }
        // An empty piece means the end, so bytes still waiting for their
        // look-ahead (fewer than five) are never handed out as one: more
        // input is read until something is final or the input ends.
        for (;;) {
            if (input_done_) {
                handed_ = filled_;
                return std::span<const std::uint8_t>(buffer_.data(), filled_);
            }
            auto piece = input_->next();
            if (!piece) return piece;
            if (piece->empty()) {
                // Stream end: the tail is passed through as it is.
                input_done_ = true;
                continue;
            }
            if (buffer_.size() < filled_ + piece->size()) buffer_.resize(filled_ + piece->size());
            std::memcpy(buffer_.data() + filled_, piece->data(), piece->size());
            filled_ += piece->size();
            handed_ = x86_decode(buffer_.data(), filled_, ip_, mask_);
            ip_ += static_cast<std::uint32_t>(handed_);
            if (handed_ != 0) return std::span<const std::uint8_t>(buffer_.data(), handed_);
        }
    }

  private:
    std::unique_ptr<ByteSource> input_;
    std::vector<std::uint8_t> buffer_;
    std::size_t filled_ = 0;
    std::size_t handed_ = 0;
    std::uint32_t ip_ = 0;
    std::uint32_t mask_ = 0;
    bool input_done_ = false;
};

class Bcj2Source final : public ByteSource {
  public:
    static constexpr std::size_t kOutSize = std::size_t{128} << 10;

    Bcj2Source(std::unique_ptr<ByteSource> main, std::span<const std::uint8_t> call,
               std::span<const std::uint8_t> jump, std::span<const std::uint8_t> range,
               std::uint64_t total, std::vector<std::shared_ptr<const void>> owners)
        : main_(std::move(main)),
          call_(call),
          jump_(jump),
          rc_(range),
          owners_(std::move(owners)),
          total_(total),
          left_(total),
          out_(kOutSize) {
        for (auto& p : probs_) p = range_coder::kInitialProbability;
    }

    Piece next() override {
        if (failed_) return std::unexpected(ReaderError::corrupt_data);
        if (finished_) return std::span<const std::uint8_t>{};
        if (!started_) {
            started_ = true;
            // The encoder's first byte is always 0: the coder starts with a
            // carry slot it never fills.
            if (rc_.size() < 5 || rc_[0] != 0) return fail();
            for (int i = 0; i < 5; ++i) code_ = (code_ << 8) | rc_[i];
            rc_pos_ = 5;
        }
        std::uint8_t* const out = out_.data();
        std::size_t n = 0;
        // A failure below keeps the bytes made before it: they go out first,
        // the error with the next call.
        while (left_ != 0 && n + 5 <= kOutSize) {
            if (main_pos_ == main_piece_.size()) {
                auto piece = main_->next();
                if (!piece || piece->empty()) {
                    failed_ = true;
                    break;
                }
                main_piece_ = *piece;
                main_pos_ = 0;
            }
            // Plain bytes up to the next branch candidate.
            const std::uint8_t* src = main_piece_.data() + main_pos_;
            std::size_t run = main_piece_.size() - main_pos_;
            if (run > kOutSize - 4 - n) run = kOutSize - 4 - n;
            if (run > left_) run = static_cast<std::size_t>(left_);
            const std::size_t i = copy_to_candidate(out + n, src, run, prev_);
            if (i == run) {
                n += run;
                main_pos_ += run;
                left_ -= run;
                if (run != 0) prev_ = src[run - 1];
                continue;
            }
            const unsigned prev = i == 0 ? prev_ : src[i - 1];
            // src[i] is a candidate opcode, already copied.
            const std::uint8_t b = src[i];
            n += i + 1;
            main_pos_ += i + 1;
            left_ -= i + 1;
            if (left_ == 0) break;
            std::uint16_t& prob =
                b == 0xE8 ? probs_[prev] : (b == 0xE9 ? probs_[256] : probs_[257]);
            const int bit = decode_bit(prob);
            if (bit < 0) {
                failed_ = true;
                break;
            }
            if (bit == 0) {
                prev_ = b;
                continue;
            }
            const std::span<const std::uint8_t> stream = b == 0xE8 ? call_ : jump_;
            std::size_t& at = b == 0xE8 ? call_pos_ : jump_pos_;
            if (stream.size() - at < 4 || left_ < 4) {
                failed_ = true;
                break;
            }
            const std::uint32_t target =
                std::uint32_t(stream[at]) << 24 | std::uint32_t(stream[at + 1]) << 16 |
                std::uint32_t(stream[at + 2]) << 8 | std::uint32_t(stream[at + 3]);
            at += 4;
            const std::uint32_t rel = target - static_cast<std::uint32_t>(total_ - left_ + 4);
            out[n] = static_cast<std::uint8_t>(rel);
            out[n + 1] = static_cast<std::uint8_t>(rel >> 8);
            out[n + 2] = static_cast<std::uint8_t>(rel >> 16);
            out[n + 3] = static_cast<std::uint8_t>(rel >> 24);
            n += 4;
            left_ -= 4;
            prev_ = static_cast<std::uint8_t>(rel >> 24);
        }
        // With the last bytes, as for LZMA: the range coder must stand where
        // the encoder's flush left it, and nothing of any input may be left.
        if (!failed_ && left_ == 0) {
            finished_ = finish_inputs();
            failed_ = !finished_;
        }
        if (n == 0 && failed_) return std::unexpected(ReaderError::corrupt_data);
        return std::span<const std::uint8_t>(out, n);
    }

  private:
    Piece fail() {
        failed_ = true;
        return std::unexpected(ReaderError::corrupt_data);
    }

    bool finish_inputs() {
        if (range_ < range_coder::kTop) {
            if (rc_pos_ == rc_.size()) return false;
            range_ <<= 8;
            code_ = (code_ << 8) | rc_[rc_pos_++];
        }
        if (code_ != 0 || rc_pos_ != rc_.size() || call_pos_ != call_.size() ||
            jump_pos_ != jump_.size() || main_pos_ != main_piece_.size())
            return false;
        auto rest = main_->next();
        return rest && rest->empty();
    }

    int decode_bit(std::uint16_t& prob) {
        if (range_ < range_coder::kTop) {
            if (rc_pos_ == rc_.size()) return -1;
            range_ <<= 8;
            code_ = (code_ << 8) | rc_[rc_pos_++];
        }
        return static_cast<int>(range_coder::decode_bit(range_, code_, prob, prob));
    }

    std::unique_ptr<ByteSource> main_;
    std::span<const std::uint8_t> main_piece_;
    std::size_t main_pos_ = 0;
    std::span<const std::uint8_t> call_;
    std::span<const std::uint8_t> jump_;
    std::size_t call_pos_ = 0;
    std::size_t jump_pos_ = 0;
    std::span<const std::uint8_t> rc_;
    std::vector<std::shared_ptr<const void>> owners_;
    std::size_t rc_pos_ = 0;
    std::uint32_t range_ = 0xFFFFFFFFu;
    std::uint32_t code_ = 0;
    std::uint16_t probs_[258];
    unsigned prev_ = 0;
    std::uint64_t total_;
    std::uint64_t left_;
    std::vector<std::uint8_t> out_;
    bool started_ = false;
    bool finished_ = false;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> make_bcj_x86_source(std::unique_ptr<ByteSource> input) {
    return std::make_unique<BcjX86Source>(std::move(input));
}

std::unique_ptr<ByteSource> make_bcj2_source(std::unique_ptr<ByteSource> main,
                                             std::span<const std::uint8_t> call,
                                             std::span<const std::uint8_t> jump,
                                             std::span<const std::uint8_t> range,
                                             std::uint64_t unpacked_size,
                                             std::vector<std::shared_ptr<const void>> owners) {
    return std::make_unique<Bcj2Source>(std::move(main), call, jump, range, unpacked_size,
                                        std::move(owners));
}

}  // namespace quenlet::codec
