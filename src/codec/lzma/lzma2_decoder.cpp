// LZMA2 chunk parser around the LZMA core.
#include "codec/lzma/lzma2_decoder.h"

#include <algorithm>
#include <cstring>

namespace quenlet::codec {

// Maps even properties to powers of two and odd ones to one and a half times that: 0 gives 2 << 11
// = 4096, 1 gives 3 << 11 = 6144. 40 is set apart as the largest 32-bit value.
bool lzma2_dictionary_size(std::uint8_t prop, std::uint64_t& size) {
    if (prop > 40) return false;
    size = prop == 40 ? 0xFFFFFFFFull : (std::uint64_t{2} | (prop & 1u)) << (prop / 2 + 11);
    return true;
}

// Parses one chunk header and leaves in_ at the payload. chunk_ is set only after every check has
// passed; an end byte is consumed and leaves it at none.
Lzma2Decoder::Status Lzma2Decoder::next_chunk(LzmaWindow& w) {
    if (in_ == end_) return Status::error;
    const std::uint8_t control = *in_++;
    if (control == 0) return Status::end;
    if (control == 1 || control == 2) {
        if (end_ - in_ < 2) return Status::error;
        if (control == 1) {
            // After a dictionary reset the next LZMA chunk sets its properties
            // anew, however many stored chunks come between.
            w.reset_dictionary();
            need_dictionary_ = false;
            need_properties_ = true;
        } else if (need_dictionary_) {
            return Status::error;
        }
        // Sizes are stored less one, high byte first: 00 FF means 256. chunk_left_ is therefore
        // never 0 here, so decode() always has something to do.
        chunk_left_ = ((std::size_t{in_[0]} << 8) | in_[1]) + 1;
        in_ += 2;
        // With the whole payload known to be present, decode() can copy from in_ without checking
        // the input again.
        if (static_cast<std::size_t>(end_ - in_) < chunk_left_) return Status::error;
        chunk_ = Chunk::stored;
        return Status::ok;
    }
    if (control < 0x80) return Status::error;
    if (end_ - in_ < 4) return Status::error;
    const unsigned reset = (control >> 5) & 3u;
    // The control byte's low five bits lead a 21-bit size: 81 00 00 gives 0x10000 + 1 = 65537
    // bytes.
    chunk_left_ = ((std::size_t{control} & 0x1F) << 16 | std::size_t{in_[0]} << 8 | in_[1]) + 1;
    const std::size_t packed = ((std::size_t{in_[2]} << 8) | in_[3]) + 1;
    in_ += 4;
    if (reset == 3) {
        w.reset_dictionary();
        need_dictionary_ = false;
    } else if (need_dictionary_) {
        return Status::error;
    }
    if (reset >= 2) {
        if (in_ == end_) return Status::error;
        LzmaProperties props;
        if (!lzma_properties_from_byte(*in_++, props) || props.lc + props.lp > 4)
            return Status::error;
        lzma_.set_properties(props);
        need_properties_ = false;
    } else if (need_properties_) {
        return Status::error;
    }
    // Must follow set_properties(), which may resize the probabilities but does not initialise
    // them.
    if (reset >= 1) lzma_.reset_state();
    if (static_cast<std::size_t>(end_ - in_) < packed) return Status::error;
    chunk_end_ = in_ + packed;
    // The five bytes start() consumes count towards the packed size, so chunk_end_ is fixed first.
    if (!lzma_.start(in_, chunk_end_)) return Status::error;
    chunk_ = Chunk::lzma;
    return Status::ok;
}

bool Lzma2Decoder::finish() {
    if (chunk_ != Chunk::none) return false;
    // Writers that know the size may leave the end byte out, but only where
    // the input ends too.
    if (in_ == end_) return true;
    if (*in_ != 0) return false;
    ++in_;
    return in_ == end_;
}

// Can be called again with a higher limit: a chunk cut short by the limit resumes from chunk_ and
// chunk_left_.
Lzma2Decoder::Status Lzma2Decoder::decode(LzmaWindow& w, std::size_t limit) {
    while (w.pos < limit) {
        if (chunk_ == Chunk::none) {
            const Status s = next_chunk(w);
            if (s != Status::ok) return s;
        }
        const std::size_t want = std::min(limit - w.pos, chunk_left_);
        if (chunk_ == Chunk::stored) {
            std::memcpy(w.buf + w.pos, in_, want);
            in_ += want;
            w.pos += want;
            w.processed += want;
            chunk_left_ -= want;
            if (chunk_left_ == 0) chunk_ = Chunk::none;
            continue;
        }
        const std::size_t before = w.pos;
        const LzmaResult r = lzma_.decode(w, w.pos + want, in_, chunk_end_);
        const std::size_t produced = w.pos - before;
        // An end marker inside a chunk counts as an error too.
        if (r != LzmaResult::ok || produced == 0) return Status::error;
        chunk_left_ -= produced;
        if (chunk_left_ == 0) {
            // A match may not run on into the next chunk, and the packed bytes must be used up
            // exactly.
            if (lzma_.has_pending_match() || !lzma_.finish(in_, chunk_end_) || in_ != chunk_end_)
                return Status::error;
            chunk_ = Chunk::none;
        }
    }
    return Status::ok;
}

}  // namespace quenlet::codec
