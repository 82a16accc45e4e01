// LZMA decoder core: decodes a range-coded LZMA stream straight into a
// caller-owned sliding window. LZMA2 and the plain LZMA coder build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenlet::codec {

// Literal context bits, literal position bits and position bits of a stream.
struct LzmaProperties {
    unsigned lc = 3;
    unsigned lp = 0;
    unsigned pb = 2;
};

// Splits the packed (pb * 5 + lp) * 9 + lc byte; false if it is out of range.
bool lzma_properties_from_byte(std::uint8_t packed, LzmaProperties& out);

// A match is copied in steps of up to 16 bytes and may write up to this many
// bytes past its end (never past the decode limit). Those bytes lie just ahead of `pos`,
// where a circular window keeps its oldest history: a window that wraps must
// therefore exceed the dictionary by this much, or a match reaching back the
// full dictionary distance would read what the copy just overwrote.
inline constexpr std::size_t kLzmaWriteAhead = 16;

// Smaller declared dictionaries are read as this size, as encoders expect.
inline constexpr std::uint64_t kLzmaMinDictionary = 4096;

// The window the decoder writes into. `pos` wraps to 0 when it reaches `size`;
// the owner does that between calls. `processed` counts the bytes written since
// the last dictionary reset: it bounds match distances and gives the position
// the literal and match contexts use. `dictionary` is the stream's declared
// dictionary (at least kLzmaMinDictionary): no match may reach further back,
// however much more the window holds.
struct LzmaWindow {
    std::uint8_t* buf = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::uint64_t processed = 0;
    std::uint64_t dictionary = 0;

    void reset_dictionary() { processed = 0; }
};

enum class LzmaResult {
    ok,          // reached the output limit, or the input ran out cleanly
    end_marker,  // the stream's end marker was decoded
    error,       // corrupt data, or the data needed more input than there is
};

class LzmaDecoder {
  public:
    // What the probabilities take for these settings: up to 6 MiB with
    // lc + lp = 12, so it counts against a memory limit like the window.
    static std::size_t probability_bytes(const LzmaProperties& props);

    // New literal/position settings; call reset_state() before decoding.
    void set_properties(const LzmaProperties& props);
    // Probabilities, state and repeat distances back to their initial values.
    void reset_state();
    // Starts a new range-coded stream: reads its 5 initial bytes.
    bool start(const std::uint8_t*& in, const std::uint8_t* in_end);
    // Decodes into window.buf[window.pos, limit) (limit <= window.size) from
    // [in, in_end), which is all the input this range coder will ever get.
    // Stops at the limit, at an end marker, or when the input is used up.
    LzmaResult decode(LzmaWindow& window, std::size_t limit, const std::uint8_t*& in,
                      const std::uint8_t* in_end);
    // Performs the range coder's last pending normalisation, so that `in` is
    // where the stream's bytes end; false unless the coder then stands where
    // an encoder's flush leaves it (code 0).
    bool finish(const std::uint8_t*& in, const std::uint8_t* in_end);
    // The end of a stream whose size is known: no match may run past it, and
    // the coder must finish as above or, failing that, with an end marker.
    // `position` is the stream position reached (it selects the contexts).
    bool finish_stream(std::uint64_t position, const std::uint8_t*& in, const std::uint8_t* in_end);
    // A match that the output limit cut short is still to be copied.
    bool has_pending_match() const { return remaining_len_ != 0; }

  private:
    LzmaResult run(LzmaWindow& window, std::size_t limit, const std::uint8_t*& in,
                   const std::uint8_t* in_limit);
    void flush_pending(LzmaWindow& window, std::size_t limit);
    bool read_end_marker(std::uint64_t position, const std::uint8_t*& in,
                         const std::uint8_t* in_end);

    LzmaProperties props_{};
    std::vector<std::uint16_t> probs_;
    std::uint32_t range_ = 0;
    std::uint32_t code_ = 0;
    unsigned state_ = 0;
    std::uint32_t reps_[4] = {0, 0, 0, 0};
    unsigned remaining_len_ = 0;
};

}  // namespace quenlet::codec
