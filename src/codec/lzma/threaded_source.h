// Runs a window decoder on a worker thread so that whatever reads its output
// (filters, CRCs, file writes) overlaps with the decoding.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "codec/byte_source.h"
#include "codec/lzma/lzma_sources.h"

namespace quenlet::codec {

// Told when a stream's worker starts: `mid_stream` false when it starts with
// the source, true when it takes over from the reader's thread. Called on the
// thread that opens or reads the source.
using DecodeThreadObserver = std::function<void(bool mid_stream)>;

// Unless the inner source's window holds its whole output (`unpacked_size`),
// the window must exceed the dictionary by at least twice
// WindowSource::kPieceSize: that slack is how far the worker may run ahead of
// the reader without overwriting bytes the reader has not taken yet.
// With `start` given, the reader's own thread decodes until the flag is set;
// the worker then takes over from the next run on. `observer` may be null or
// empty.
std::unique_ptr<ByteSource> make_threaded_source(std::unique_ptr<WindowSource> inner,
                                                 std::uint64_t unpacked_size,
                                                 const std::atomic<bool>* start = nullptr,
                                                 const DecodeThreadObserver* observer = nullptr);

}  // namespace quenlet::codec
