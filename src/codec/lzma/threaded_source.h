// Runs a window decoder on a worker thread so that whatever reads its output
// (filters, CRCs, file writes) overlaps with the decoding.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "codec/byte_source.h"
#include "codec/lzma/lzma_sources.h"

namespace quenlet::codec {

// Unless the inner source's window holds its whole output (`unpacked_size`),
// the window must exceed the dictionary by at least twice
// WindowSource::kPieceSize: that slack is how far the worker may run ahead of
// the reader without overwriting bytes the reader has not taken yet.
// With `start` given, the reader's own thread decodes until the flag is set;
// the worker then takes over from the next run on.
std::unique_ptr<ByteSource> make_threaded_source(std::unique_ptr<WindowSource> inner,
                                                 std::uint64_t unpacked_size,
                                                 const std::atomic<bool>* start = nullptr);

// Streams given a worker thread in this process so far: `at_open`, those
// whose worker started with the source; `mid_stream`, those opened to decode
// on their reader's thread (a `start` flag given) that got one later.
struct DecodeThreadCounts {
    std::uint64_t at_open = 0;
    std::uint64_t mid_stream = 0;
};
DecodeThreadCounts decode_thread_counts();

}  // namespace quenlet::codec
