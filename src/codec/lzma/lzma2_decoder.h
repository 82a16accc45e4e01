// LZMA2: a sequence of chunks, each either stored or LZMA-coded, with
// dictionary, state and property resets between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/lzma/lzma_decoder.h"

namespace quenlet::codec {

class Lzma2Decoder {
  public:
    enum class Status { ok, end, error };

    explicit Lzma2Decoder(std::span<const std::uint8_t> input)
        : in_(input.data()), end_(input.data() + input.size()) {}

    // Decodes into window.buf[window.pos, limit). `ok`: the limit was reached;
    // `end`: the end chunk was read (the window holds everything before it).
    Status decode(LzmaWindow& window, std::size_t limit);
    // After the last byte: the stream must be between chunks and close with
    // its end byte, or end there without it; no input may be left after.
    bool finish();
    // Input read so far ends here.
    const std::uint8_t* position() const { return in_; }

  private:
    enum class Chunk { none, lzma, stored };
    Status next_chunk(LzmaWindow& window);

    const std::uint8_t* in_;
    const std::uint8_t* end_;
    const std::uint8_t* chunk_end_ = nullptr;
    LzmaDecoder lzma_;
    Chunk chunk_ = Chunk::none;
    std::size_t chunk_left_ = 0;
    bool need_dictionary_ = true;
    bool need_properties_ = true;
};

// The dictionary size a one-byte LZMA2 coder property stands for; false if
// the byte is out of range.
bool lzma2_dictionary_size(std::uint8_t prop, std::uint64_t& size);

}  // namespace quenlet::codec
