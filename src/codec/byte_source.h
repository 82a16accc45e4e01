// A pull interface for decoded bytes, so decoders and filters can be chained
// into the coder graph of one 7z folder.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "codec/reader_error.h"

namespace quenlet::codec {

// A decoder's only failure on the way is ReaderError::corrupt_data; the kind
// alone crosses, so a run costs no more than a span.
using Piece = std::expected<std::span<const std::uint8_t>, ReaderError>;

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // The next run of decoded bytes, valid until the following call; an empty
    // span once the stream has delivered all its bytes. Damage comes after
    // every byte decoded before it, by the next call: a reader hears of damage
    // at the stream's end only by asking for that empty span.
    virtual Piece next() = 0;
};

// Buffers of run-time size without zero-filling them; empty on failure.
std::unique_ptr<std::uint8_t[]> allocate_bytes(std::size_t size);

// Reads a source to its end into memory; `size` is what it must deliver.
std::expected<std::vector<std::uint8_t>, ReaderError> read_all(ByteSource& source,
                                                               std::uint64_t size);

}  // namespace quenlet::codec
