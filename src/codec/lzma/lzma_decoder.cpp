// The LZMA symbol loop. Range-coder state lives in locals for the whole loop;
// the input is checked once per symbol against a margin that covers the most
// bytes one symbol can consume, and the last bytes of a stream are decoded
// from a zero-padded copy so the hot loop never tests for the input's end.
//
// The parts of a symbol (literals, lengths, distances, older repeats) are
// decoded by the functions below, all forced inline into the loop, so that
// the range coder's registers never go through memory between them.
//
// Flag bits (literal or match, which repeat) mostly go one way and branch.
// The bits of literals, lengths and distances are as good as random, so
// they take no branch; and since a bit tree's next probability depends on
// the bit just decoded, both candidates are loaded before it is known and
// one is picked by the same compare. The time per bit is then that of the
// range coder's own arithmetic.
#include "codec/lzma/lzma_decoder.h"

#include "codec/lzma/range_coder.h"

#include <algorithm>
#include <cstring>

namespace quenlet::codec {
namespace {

using range_coder::decode_bit;
using range_coder::kInitialProbability;
using range_coder::kTop;
// A match needs at most about 48 range-coder bits, each normalising at most
// one byte: 64 bytes of input always cover one whole symbol.
constexpr std::size_t kInputMargin = 64;

// State after a literal: the 12 states fold into 0..6.
constexpr std::uint8_t kStateAfterLiteral[12] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};

// The distance the end marker codes: every bit set.
constexpr std::uint32_t kEndMarkerDistance = 0xFFFFFFFFu;

enum : std::size_t {
    kIsMatch = 0,
    kIsRep = kIsMatch + 192,
    kIsRepG0 = kIsRep + 12,
    kIsRepG1 = kIsRepG0 + 12,
    kIsRepG2 = kIsRepG1 + 12,
    kIsRep0Long = kIsRepG2 + 12,
    kPosSlot = kIsRep0Long + 192,
    kSpecPos = kPosSlot + 256,
    kAlign = kSpecPos + 115,
    kLenCoder = kAlign + 16,
    kRepLenCoder = kLenCoder + 514,
    kLiteral = kRepLenCoder + 514,
};
enum : std::size_t {
    kLenChoice = 0,
    kLenChoice2 = 1,
    kLenLow = 2,
    kLenMid = kLenLow + 128,
    kLenHigh = kLenMid + 128,
};

// The range coder's registers while symbols are decoded. Its input is never
// checked: the caller guarantees kInputMargin readable bytes at the start of
// each symbol.
struct RangeDecoder {
    std::uint32_t range;
    std::uint32_t code;
    const std::uint8_t* in;

    // Brings in the next input byte once the range has shrunk below kTop.
    // Whether it does depends on the data, so on x86-64 conditional moves
    // replace the branch no predictor could guess; the byte is read either
    // way, which the input margin allows.
    [[gnu::always_inline]] inline void normalize() {
#if defined(__GNUC__) && defined(__x86_64__)
        const std::uint32_t shifted_range = range << 8;
        const std::uint32_t shifted_code = (code << 8) | *in;
        asm("cmpl %[top], %[range]\n\t"
            "cmovbl %[shifted_range], %[range]\n\t"
            "cmovbl %[shifted_code], %[code]\n\t"
            "adcq $0, %[in]"
            : [range] "+r"(range), [code] "+r"(code), [in] "+r"(in)
            : [shifted_range] "r"(shifted_range), [shifted_code] "r"(shifted_code), [top] "i"(kTop)
            : "cc");
#else
        if (range < kTop) {
            range <<= 8;
            code = (code << 8) | *in++;
        }
#endif
    }

    // A flag bit, which branches.
    [[gnu::always_inline]] inline unsigned bit(std::uint16_t* prob) {
        const std::uint32_t value = *prob;
        normalize();
        return decode_bit(range, code, *prob, value);
    }

    // `Bits` bits down a bit tree, most significant first: lengths and
    // distance slots. The last bit's look-ahead reads two probabilities past
    // the tree, which lie inside the probability array and go unused.
    template <unsigned Bits>
    [[gnu::always_inline]] inline unsigned tree(std::uint16_t* probs) {
        std::size_t m = 1;
        std::uint32_t pv = probs[1];
        for (unsigned i = 0; i < Bits; ++i) tree_bit(probs, m, pv);
        return static_cast<unsigned>(m) - (1u << Bits);
    }

    // `count` bits down a bit tree, least significant first: the low bits of
    // distances, with the same look-ahead.
    [[gnu::always_inline]] inline std::uint32_t reverse_tree(std::uint16_t* probs, unsigned count) {
        std::size_t m = 1;
        std::uint32_t pv = probs[1];
        std::uint32_t out = 0;
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t parent = m;
            tree_bit(probs, m, pv);
            out |= static_cast<std::uint32_t>(m - 2 * parent) << i;
        }
        return out;
    }

    // `count` (at least 1) bits of even odds, most significant first.
    [[gnu::always_inline]] inline std::uint32_t direct(unsigned count) {
        std::uint32_t out = 0;
        do {
            normalize();
            range >>= 1;
            code -= range;
            const std::uint32_t t = 0u - (code >> 31);
            code += range & t;
            out = (out << 1) + (t + 1);
        } while (--count);
        return out;
    }

    // A branch-free bit (range_coder::decode_bit_mask): `value` is *prob,
    // loaded ahead, and `pick` becomes `if_one` when the bit is 1. Returns
    // the bit as a mask, all ones for 0.
    [[gnu::always_inline]] inline std::uint32_t masked_bit(std::uint16_t* prob, std::uint32_t value,
                                                           std::uint32_t& pick,
                                                           std::uint32_t if_one) {
        normalize();
        return range_coder::decode_bit_mask(range, code, *prob, value, pick, if_one);
    }

    // One step down a bit tree whose root is probs[1] and whose node m has
    // the children 2m and 2m + 1: `pv` holds probs[m] and becomes the
    // probability of the child taken.
    [[gnu::always_inline]] inline void tree_bit(std::uint16_t* probs, std::size_t& m,
                                                std::uint32_t& pv) {
        const std::uint16_t* const children = probs + 2 * m;
        std::uint32_t next = children[0];
        const std::uint32_t zero = masked_bit(probs + m, pv, next, children[1]);
        m = 2 * m + 1 + static_cast<std::int32_t>(zero);
        pv = next;
    }
};

// A literal after a literal or a short repeat; returns 0x100 + the byte.
[[gnu::always_inline]] inline unsigned decode_literal(RangeDecoder& rc, std::uint16_t* lit) {
    // lit[256..511] exist (the matched-literal tables), so the last bit's
    // look-ahead loads stay inside the table.
    std::uint32_t pv = lit[1];
    // sym itself ends the loop: a separate counter would not stay in a
    // register.
    std::size_t sym = 1;
    do {
        rc.tree_bit(lit, sym, pv);
        rc.tree_bit(lit, sym, pv);
    } while (sym < 0x100);
    return static_cast<unsigned>(sym);
}

// A literal right after a match, which most often repeats `match_byte`, the
// byte one distance back; returns 0x100 + the byte.
[[gnu::always_inline]] inline unsigned decode_matched_literal(RangeDecoder& rc, std::uint16_t* lit,
                                                              unsigned match_byte) {
    // While the decoded bits equal the match byte's, the probabilities come
    // from the upper two tables (chosen by the match bit); from the first
    // difference on, `offset` is 0 and the plain table is used. Where that
    // difference falls is anyone's guess, so it is a mask, not a branch, and
    // as in tree_bit both candidates for the next bit's probability are
    // loaded before this bit is known.
    std::size_t sym = 1;
    std::size_t offset = 0x100;
    match_byte <<= 1;
    std::size_t match_bit = match_byte & offset;
    std::uint32_t pv = lit[offset + match_bit + sym];
    do {
        std::uint16_t* const prob = lit + offset + match_bit + sym;
        match_byte <<= 1;
        // Added to the next index while the bits still match: the table, and
        // the match byte's next bit.
        const std::size_t matching = offset + (match_byte & offset);
        const std::size_t one_matches = 0 - (match_bit >> 8);
        std::uint32_t next = lit[2 * sym + (matching & ~one_matches)];
        const std::uint32_t if_one = lit[2 * sym + 1 + (matching & one_matches)];
        const std::uint32_t zero = rc.masked_bit(prob, pv, next, if_one);
        sym = 2 * sym + 1 + static_cast<std::int32_t>(zero);
        offset &= match_bit ^ static_cast<std::size_t>(static_cast<std::int32_t>(zero));
        match_bit = match_byte & offset;
        pv = next;
    } while (sym < 0x80);
    // The last bit: its look-ahead would read past the table.
    std::uint32_t unused = 0;
    const std::uint32_t zero = rc.masked_bit(lit + offset + match_bit + sym, pv, unused, 0);
    return static_cast<unsigned>(2 * sym + 1 + static_cast<std::int32_t>(zero));
}

// A match or repeat length less 2 (0..271) from the length coder at `probs`.
[[gnu::always_inline]] inline unsigned decode_length(RangeDecoder& rc, std::uint16_t* probs,
                                                     unsigned pos_state) {
    if (rc.bit(probs + kLenChoice) == 0) return rc.tree<3>(probs + kLenLow + (pos_state << 3));
    if (rc.bit(probs + kLenChoice2) == 0) return 8 + rc.tree<3>(probs + kLenMid + (pos_state << 3));
    return 16 + rc.tree<8>(probs + kLenHigh);
}

// The distance less 1 of a new match whose length less 2 is `len`;
// kEndMarkerDistance for the end marker.
[[gnu::always_inline]] inline std::uint32_t decode_distance(RangeDecoder& rc, std::uint16_t* probs,
                                                            unsigned len) {
    const unsigned slot = rc.tree<6>(probs + kPosSlot + ((len < 4 ? len : 3) << 6));
    if (slot < 4) return slot;
    const unsigned direct_bits = (slot >> 1) - 1;
    const std::uint32_t dist = (2u | (slot & 1u)) << direct_bits;
    if (slot < 14) return dist | rc.reverse_tree(probs + kSpecPos + dist - slot, direct_bits);
    const std::uint32_t high = rc.direct(direct_bits - 4) << 4;
    return dist | high | rc.reverse_tree(probs + kAlign, 4);
}

// A repeat of the second, third or fourth last distance (reps[1..3]), which
// becomes the last one; `rep0`, the last until now, moves to second place.
[[gnu::always_inline]] inline std::uint32_t take_older_distance(RangeDecoder& rc,
                                                                std::uint16_t* probs,
                                                                unsigned state, std::uint32_t rep0,
                                                                std::uint32_t* reps) {
    std::uint32_t dist;
    if (rc.bit(probs + kIsRepG1 + state) == 0) {
        dist = reps[1];
    } else {
        if (rc.bit(probs + kIsRepG2 + state) == 0) {
            dist = reps[2];
        } else {
            dist = reps[3];
            reps[3] = reps[2];
        }
        reps[2] = reps[1];
    }
    reps[1] = rep0;
    return dist;
}

// The window offset `distance` + 1 bytes before `pos`.
[[gnu::always_inline]] inline std::size_t source_of(std::size_t pos, std::uint32_t distance,
                                                    std::size_t dic_size) {
    return pos > distance ? pos - distance - 1 : pos + dic_size - distance - 1;
}

// Copies a match of `count` bytes from `s`, `distance` bytes before `d`, in
// whole steps that may write up to kLzmaWriteAhead bytes past its end. Most
// matches are short, so one step covers them and the loop's exit is
// predictable: a step as wide as the distance allows, 16 bytes for all but
// the nearest sources. A source closer than 8 bytes repeats a pattern of
// `distance` bytes: its first 16 bytes are copied one by one, after which a
// whole number of patterns spanning at least 8 bytes lies behind each step.
[[gnu::always_inline]] inline void copy_match(std::uint8_t* d, const std::uint8_t* s,
                                              std::size_t count, std::size_t distance) {
    static_assert(kLzmaWriteAhead >= 16);
    std::size_t i = 0;
    if (distance >= 16) {
        do {
            std::memcpy(d + i, s + i, 16);
            i += 16;
        } while (i < count);
    } else if (distance >= 8) {
        do {
            std::memcpy(d + i, s + i, 8);
            i += 8;
        } while (i < count);
    } else {
        for (; i < 16; ++i) d[i] = s[i];
        // The smallest multiple of the distance that is at least 8.
        static constexpr std::uint8_t kPatternStep[8] = {0, 8, 8, 9, 8, 10, 12, 14};
        const std::size_t step = kPatternStep[distance];
        for (; i < count; i += 8) std::memcpy(d + i, d + i - step, 8);
    }
}

}  // namespace

bool lzma_properties_from_byte(std::uint8_t packed, LzmaProperties& out) {
    if (packed >= 9 * 5 * 5) return false;
    out.lc = packed % 9;
    packed /= 9;
    out.lp = packed % 5;
    out.pb = packed / 5;
    return true;
}

std::size_t LzmaDecoder::probability_bytes(const LzmaProperties& props) {
    return (kLiteral + (std::size_t{0x300} << (props.lc + props.lp))) * sizeof(std::uint16_t);
}

void LzmaDecoder::set_properties(const LzmaProperties& props) {
    props_ = props;
    // Resized only when lc + lp changes; reset_state() initialises them.
    probs_.resize(probability_bytes(props) / sizeof(std::uint16_t));
}

void LzmaDecoder::reset_state() {
    std::fill(probs_.begin(), probs_.end(), kInitialProbability);
    state_ = 0;
    reps_[0] = reps_[1] = reps_[2] = reps_[3] = 0;
    remaining_len_ = 0;
}

bool LzmaDecoder::start(const std::uint8_t*& in, const std::uint8_t* in_end) {
    if (in_end - in < 5 || in[0] != 0) return false;
    code_ = std::uint32_t(in[1]) << 24 | std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 8 |
            std::uint32_t(in[4]);
    range_ = 0xFFFFFFFFu;
    in += 5;
    return code_ != range_;
}

bool LzmaDecoder::finish(const std::uint8_t*& in, const std::uint8_t* in_end) {
    if (range_ < kTop) {
        if (in == in_end) return false;
        range_ <<= 8;
        code_ = (code_ << 8) | *in++;
    }
    // The encoder's flush leaves nothing of the interval below the code, so
    // any other value means the last bytes were damaged.
    return code_ == 0;
}

bool LzmaDecoder::finish_stream(std::uint64_t position, const std::uint8_t*& in,
                                const std::uint8_t* in_end) {
    if (remaining_len_ != 0) return false;
    if (finish(in, in_end)) return true;
    return read_end_marker(position, in, in_end);
}

// Off the hot path: runs once, at the end of a stream that carries a marker
// after all its bytes. The marker is a plain match with distance 0xFFFFFFFF,
// read with the loop's own functions from a zero-padded copy of the input,
// which it must not have reached into.
bool LzmaDecoder::read_end_marker(std::uint64_t position, const std::uint8_t*& in,
                                  const std::uint8_t* in_end) {
    const std::size_t rest = std::min(static_cast<std::size_t>(in_end - in), kInputMargin);
    std::uint8_t tail[kInputMargin * 2] = {};
    std::memcpy(tail, in, rest);
    RangeDecoder rc{range_, code_, tail};
    std::uint16_t* const probs = probs_.data();
    const unsigned pos_state = static_cast<unsigned>(position) & ((1u << props_.pb) - 1);
    const bool marker =
        rc.bit(probs + kIsMatch + (state_ << 4) + pos_state) == 1 &&
        rc.bit(probs + kIsRep + state_) == 0 &&
        decode_distance(rc, probs, decode_length(rc, probs + kLenCoder, pos_state)) ==
            kEndMarkerDistance;
    const auto used = static_cast<std::size_t>(rc.in - tail);
    if (!marker || used > rest) return false;
    range_ = rc.range;
    code_ = rc.code;
    in += used;
    return finish(in, in_end);
}

void LzmaDecoder::flush_pending(LzmaWindow& w, std::size_t limit) {
    std::size_t pos = w.pos;
    std::size_t src = source_of(pos, reps_[0], w.size);
    while (remaining_len_ != 0 && pos < limit) {
        w.buf[pos++] = w.buf[src];
        if (++src == w.size) src = 0;
        --remaining_len_;
    }
    w.processed += pos - w.pos;
    w.pos = pos;
}

LzmaResult LzmaDecoder::decode(LzmaWindow& w, std::size_t limit, const std::uint8_t*& in,
                               const std::uint8_t* in_end) {
    if (remaining_len_ != 0) flush_pending(w, limit);
    if (w.pos >= limit) return LzmaResult::ok;
    if (static_cast<std::size_t>(in_end - in) > kInputMargin) {
        const LzmaResult r = run(w, limit, in, in_end - kInputMargin);
        if (r != LzmaResult::ok || w.pos >= limit) return r;
    }
    // The stream's tail: decode from a padded copy and reject any symbol that
    // reached into the padding.
    const auto rest = static_cast<std::size_t>(in_end - in);
    std::uint8_t tail[kInputMargin * 2] = {};
    std::memcpy(tail, in, rest);
    const std::uint8_t* t = tail;
    const LzmaResult r = run(w, limit, t, tail + rest + 1);
    const auto used = static_cast<std::size_t>(t - tail);
    if (used > rest) return LzmaResult::error;
    in += used;
    return r;
}

LzmaResult LzmaDecoder::run(LzmaWindow& w, std::size_t limit, const std::uint8_t*& in,
                            const std::uint8_t* in_limit) {
    RangeDecoder rc{range_, code_, in};
    unsigned state = state_;
    std::uint32_t rep0 = reps_[0];
    // Used only by repeats: left in memory so the hot values keep registers.
    std::uint32_t* const reps = reps_;
    std::uint8_t* const dic = w.buf;
    const std::size_t dic_size = w.size;
    const std::uint64_t dictionary = w.dictionary;
    std::size_t pos = w.pos;
    // Stream position of dic[pos] is bias + pos (modular arithmetic).
    const std::uint64_t bias = w.processed - pos;
    std::uint16_t* const probs = probs_.data();
    // The literal table index is the low lp bits of the position above the
    // top lc bits of the previous byte: ((position << 8 | prev) >> (8 - lc))
    // masked to lc + lp bits.
    const unsigned lit_shift = 8 - props_.lc;
    const unsigned lit_mask = (1u << (props_.lc + props_.lp)) - 1;
    const unsigned pb_mask = (1u << props_.pb) - 1;
    LzmaResult result = LzmaResult::ok;
    // The byte before dic[pos], which picks the literal table; kept in a
    // register rather than read back from the window (0 at the start).
    unsigned prev = bias + pos == 0 ? 0u : dic[(pos != 0 ? pos : dic_size) - 1];

    while (pos < limit && rc.in < in_limit) {
        const std::uint64_t total = bias + pos;
        const unsigned pos_state = static_cast<unsigned>(total) & pb_mask;
        if (rc.bit(probs + kIsMatch + (state << 4) + pos_state) == 0) {
            std::uint16_t* lit =
                probs + kLiteral +
                0x300 * ((((static_cast<unsigned>(total) << 8) | prev) >> lit_shift) & lit_mask);
            const unsigned sym =
                state < 7 ? decode_literal(rc, lit)
                          : decode_matched_literal(rc, lit, dic[source_of(pos, rep0, dic_size)]);
            prev = sym & 0xFFu;
            dic[pos++] = static_cast<std::uint8_t>(prev);
            state = kStateAfterLiteral[state];
            continue;
        }

        unsigned len;
        if (rc.bit(probs + kIsRep + state) == 0) {
            len = decode_length(rc, probs + kLenCoder, pos_state);
            state = state < 7 ? 7 : 10;
            const std::uint32_t dist = decode_distance(rc, probs, len);
            // The end marker's distance is beyond any window too.
            const std::uint64_t avail = total < dictionary ? total : dictionary;
            if (dist >= avail) {
                result = dist == kEndMarkerDistance ? LzmaResult::end_marker : LzmaResult::error;
                break;
            }
            reps[3] = reps[2];
            reps[2] = reps[1];
            reps[1] = rep0;
            rep0 = dist;
        } else {
            if (total == 0) {
                result = LzmaResult::error;
                break;
            }
            if (rc.bit(probs + kIsRepG0 + state) == 0) {
                if (rc.bit(probs + kIsRep0Long + (state << 4) + pos_state) == 0) {
                    // A short repeat: one byte from the last distance.
                    prev = dic[source_of(pos, rep0, dic_size)];
                    dic[pos++] = static_cast<std::uint8_t>(prev);
                    state = state < 7 ? 9 : 11;
                    continue;
                }
            } else {
                rep0 = take_older_distance(rc, probs, state, rep0, reps);
            }
            len = decode_length(rc, probs + kRepLenCoder, pos_state);
            state = state < 7 ? 8 : 11;
        }

        std::size_t count = len + 2;
        const std::size_t room = limit - pos;
        if (count > room) {
            remaining_len_ = static_cast<unsigned>(count - room);
            count = room;
        }
        std::size_t src = source_of(pos, rep0, dic_size);
        if (src < pos && pos + count + kLzmaWriteAhead <= limit) {
            // The source lies before the match without wrapping, and there is
            // room to write past its end: the bytes written there are below
            // the limit and the next symbols overwrite them (the window's
            // owner leaves room for them: kLzmaWriteAhead).
            copy_match(dic + pos, dic + src, count, std::size_t{rep0} + 1);
        } else if (src + count <= dic_size) {
            std::uint8_t* d = dic + pos;
            const std::uint8_t* s = dic + src;
            for (std::size_t i = 0; i < count; ++i) d[i] = s[i];
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                dic[pos + i] = dic[src];
                if (++src == dic_size) src = 0;
            }
        }
        pos += count;
        prev = dic[pos - 1];
    }

    range_ = rc.range;
    code_ = rc.code;
    in = rc.in;
    state_ = state;
    reps_[0] = rep0;
    w.processed += pos - w.pos;
    w.pos = pos;
    return result;
}

}  // namespace quenlet::codec
