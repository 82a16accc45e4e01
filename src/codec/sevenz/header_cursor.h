// Bounds-checked reader over 7z header bytes. A read past the end, or a
// number that does not fit, marks the cursor bad and yields zero; callers
// test ok() before they trust or allocate anything from what they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quenlet::codec {

class HeaderCursor {
  public:
    explicit HeaderCursor(std::span<const std::uint8_t> data) : data_(data) {}

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    std::size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
    bool at_end() const { return pos_ == data_.size(); }

    std::uint8_t byte() {
        if (!ok_ || pos_ >= data_.size()) return fail(), 0;
        return data_[pos_++];
    }

    // 7z's variable-length number: the count of leading one bits of the first
    // byte says how many little-endian bytes follow.
    std::uint64_t number() {
        const std::uint8_t first = byte();
        std::uint64_t value = 0;
        std::uint8_t mask = 0x80;
        for (int i = 0; i < 8; ++i) {
            if ((first & mask) == 0) {
                const std::uint64_t high = first & (mask - 1u);
                return value | (high << (8 * i));
            }
            value |= std::uint64_t{byte()} << (8 * i);
            mask >>= 1;
        }
        return value;
    }

    // A number used as a count or index of things that need at least
    // `min_bytes` each from the rest of the header.
    std::size_t count(std::size_t min_bytes = 1) {
        const std::uint64_t n = number();
        if (!ok_ || (min_bytes != 0 && n > remaining() / min_bytes)) return fail(), 0;
        return static_cast<std::size_t>(n);
    }

    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{byte()} << (8 * i);
        return v;
    }

    std::uint64_t u64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= std::uint64_t{byte()} << (8 * i);
        return v;
    }

    std::span<const std::uint8_t> bytes(std::uint64_t n) {
        if (!ok_ || n > data_.size() - pos_) return fail(), std::span<const std::uint8_t>{};
        auto out = data_.subspan(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return out;
    }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace quenlet::codec
