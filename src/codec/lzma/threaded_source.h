// Runs a window decoder on a worker thread so that whatever reads its output
// (filters, CRCs, file writes) overlaps with the decoding.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/byte_source.h"
#include "codec/lzma/lzma_sources.h"

namespace quenlet::codec {

// Unless the inner source's window holds its whole output (`unpacked_size`),
// the window must exceed the dictionary by at least twice
// WindowSource::kPieceSize: that slack is how far the worker may run ahead of
// the reader without overwriting bytes the reader has not taken yet.
std::unique_ptr<ByteSource> make_threaded_source(std::unique_ptr<WindowSource> inner,
                                                 std::uint64_t unpacked_size);

}  // namespace quenlet::codec
