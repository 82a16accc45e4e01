// Bit reader for Brotli streams held whole in memory: a 64-bit accumulator fed
// eight bytes at a time, and zeros past the end so reads never leave the buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace quenlet::codec::brotli {

static_assert(std::endian::native == std::endian::little,
              "the bit reader loads little-endian words");

class BitReader {
  public:
    explicit BitReader(std::span<const uint8_t> input)
        : begin_(input.data()), next_(input.data()), end_(input.data() + input.size()) {
        refill();
    }

    // Tops the accumulator up to at least 56 bits. Past the end of the input it
    // shifts in zero bytes and counts them, so `overran` can tell whether any of
    // them were consumed.
    void refill() {
        if (end_ - next_ >= 8) [[likely]] {
            uint64_t word;
            std::memcpy(&word, next_, 8);
            acc_ |= word << bits_;
            unsigned bytes = (63 - bits_) >> 3;
            next_ += bytes;
            bits_ += bytes * 8;
            return;
        }
        refill_near_end();
    }

    void ensure(unsigned n) {
        if (bits_ < n) refill();
    }

    // Byte by byte over the last seven bytes, then zeros. Inlined, so the
    // decoder can keep a local reader in registers.
    [[gnu::always_inline]] void refill_near_end() {
        while (bits_ <= 56) {
            uint64_t byte = 0;
            if (next_ < end_) {
                byte = *next_++;
            } else {
                ++padding_;
            }
            acc_ |= byte << bits_;
            bits_ += 8;
        }
    }

    uint64_t peek() const { return acc_; }
    void drop(unsigned n) {
        acc_ >>= n;
        bits_ -= n;
    }

    // Reads up to 32 bits; the accumulator is refilled first when short.
    uint32_t read(unsigned n) {
        ensure(n);
        uint32_t v = static_cast<uint32_t>(acc_ & ((uint64_t{1} << n) - 1));
        drop(n);
        return v;
    }

    // True once a bit beyond the end of the input has been consumed.
    bool overran() const { return padding_ * 8 > bits_; }

    // Bytes of real input not yet consumed, counting those in the accumulator.
    size_t remaining_bytes() const {
        size_t unread = static_cast<size_t>(end_ - next_);
        size_t held = bits_ / 8;
        return held > padding_ ? unread + held - padding_ : unread;
    }

    // Skips to the next byte boundary; returns the skipped bits, which the
    // format requires to be zero.
    uint32_t align() { return read(bits_ & 7); }

    // Byte position after `align`; moves the reader to plain byte access.
    // Returns false when the position lies past the end of the input.
    bool seek_to_aligned_position(const uint8_t** position) {
        size_t consumed = static_cast<size_t>(next_ - begin_) + padding_ - bits_ / 8;
        size_t size = static_cast<size_t>(end_ - begin_);
        if (consumed > size) return false;
        *position = begin_ + consumed;
        return true;
    }

    // Restarts reading at a byte position inside the input.
    void restart_at(const uint8_t* position) {
        next_ = position;
        acc_ = 0;
        bits_ = 0;
        padding_ = 0;
        refill();
    }

    const uint8_t* end() const { return end_; }

  private:
    const uint8_t* begin_;
    const uint8_t* next_;
    const uint8_t* end_;
    uint64_t acc_ = 0;
    unsigned bits_ = 0;
    size_t padding_ = 0;
};

}  // namespace quenlet::codec::brotli
