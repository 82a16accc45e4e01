// The LZMA symbol loop. Range-coder state lives in locals for the whole loop;
// the input is checked once per symbol against a margin that covers the most
// bytes one symbol can consume, and the last bytes of a stream are decoded
// from a zero-padded copy so the hot loop never tests for the input's end.
#include "codec/lzma/lzma_decoder.h"

#include "codec/lzma/range_coder.h"

#include <algorithm>
#include <bit>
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

}  // namespace

// Brings in the next input byte once the range has shrunk below kTop. Whether
// it does depends on the data, so on x86-64 conditional moves replace the
// branch no predictor could guess; the byte is read either way, which the
// input margin allows.
#if defined(__GNUC__) && defined(__x86_64__)
#define LZMA_NORMALIZE                                               \
    {                                                                \
        const std::uint32_t shifted_range_ = range << 8;             \
        const std::uint32_t shifted_code_ = (code << 8) | *in;       \
        asm("cmpl %[top], %[range]\n\t"                              \
            "cmovbl %[shifted_range], %[range]\n\t"                  \
            "cmovbl %[shifted_code], %[code]\n\t"                    \
            "adcq $0, %[in]"                                         \
            : [range] "+r"(range), [code] "+r"(code), [in] "+r"(in)  \
            : [shifted_range] "r"(shifted_range_),                   \
              [shifted_code] "r"(shifted_code_), [top] "i"(kTop)     \
            : "cc");                                                 \
    }
#else
#define LZMA_NORMALIZE              \
    if (range < kTop) {             \
        range <<= 8;                \
        code = (code << 8) | *in++; \
    }
#endif

#define LZMA_BIT(prob_ptr, bit_out)                   \
    {                                                 \
        std::uint16_t* bp_ = (prob_ptr);              \
        const std::uint32_t pv_ = *bp_;               \
        LZMA_NORMALIZE                                \
        bit_out = decode_bit(range, code, *bp_, pv_); \
    }

#define LZMA_TREE_BIT(probs_base, m)      \
    {                                     \
        unsigned tb_;                     \
        LZMA_BIT((probs_base) + (m), tb_) \
        m = (m << 1) + tb_;               \
    }

// Branch-free bit for literals, whose bits a branch predictor cannot guess.
// `pv` holds the probability of probs_base[m]; both children's probabilities
// (adjacent, so one 32-bit load) are read before this bit is known, so the
// next bit does not wait for a load that depends on this one.
static_assert(std::endian::native == std::endian::little,
              "the literal bit takes child 2m from the low half of a 32-bit load");
#define LZMA_LITERAL_BIT(probs_base, m, pv)                                 \
    {                                                                       \
        std::uint16_t* bp_ = (probs_base) + (m);                            \
        std::uint32_t pair_;                                                \
        std::memcpy(&pair_, (probs_base) + 2 * (m), sizeof pair_);          \
        LZMA_NORMALIZE                                                      \
        const std::uint32_t bit_ = decode_bit<true>(range, code, *bp_, pv); \
        m = (m << 1) + bit_;                                                \
        pv = (pair_ >> (bit_ << 4)) & 0xFFFFu;                              \
    }

#define LZMA_LEN(base, out)                                                                 \
    {                                                                                       \
        std::uint16_t* lc_ = probs + (base);                                                \
        unsigned lb_;                                                                       \
        unsigned m_ = 1;                                                                    \
        LZMA_BIT(lc_ + kLenChoice, lb_)                                                     \
        if (lb_ == 0) {                                                                     \
            std::uint16_t* t_ = lc_ + kLenLow + (pos_state << 3);                           \
            LZMA_TREE_BIT(t_, m_) LZMA_TREE_BIT(t_, m_) LZMA_TREE_BIT(t_, m_) out = m_ - 8; \
        } else {                                                                            \
            LZMA_BIT(lc_ + kLenChoice2, lb_)                                                \
            if (lb_ == 0) {                                                                 \
                std::uint16_t* t_ = lc_ + kLenMid + (pos_state << 3);                       \
                LZMA_TREE_BIT(t_, m_) LZMA_TREE_BIT(t_, m_) LZMA_TREE_BIT(t_, m_) out = m_; \
            } else {                                                                        \
                std::uint16_t* t_ = lc_ + kLenHigh;                                         \
                do {                                                                        \
                    LZMA_TREE_BIT(t_, m_)                                                   \
                } while (m_ < 256);                                                         \
                out = m_ - 256 + 16;                                                        \
            }                                                                               \
        }                                                                                   \
    }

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
// after all its bytes. The marker is a plain match with distance 0xFFFFFFFF.
bool LzmaDecoder::read_end_marker(std::uint64_t position, const std::uint8_t*& in,
                                  const std::uint8_t* in_end) {
    bool short_input = false;
    auto bit = [&](std::uint16_t& prob) -> unsigned {
        if (range_ < kTop) {
            if (in == in_end) {
                short_input = true;
                return 2;
            }
            range_ <<= 8;
            code_ = (code_ << 8) | *in++;
        }
        return decode_bit(range_, code_, prob, prob);
    };
    auto tree = [&](std::uint16_t* probs, unsigned bits) {
        unsigned m = 1;
        for (unsigned i = 0; i < bits && !short_input; ++i) m = (m << 1) + (bit(probs[m]) & 1u);
        return m - (1u << bits);
    };
    std::uint16_t* const probs = probs_.data();
    const unsigned pos_state = static_cast<unsigned>(position) & ((1u << props_.pb) - 1);
    if (bit(probs[kIsMatch + (state_ << 4) + pos_state]) != 1) return false;
    if (bit(probs[kIsRep + state_]) != 0) return false;
    std::uint16_t* const len_probs = probs + kLenCoder;
    unsigned len;
    if (bit(len_probs[kLenChoice]) == 0) {
        len = tree(len_probs + kLenLow + (pos_state << 3), 3);
    } else if (bit(len_probs[kLenChoice2]) == 0) {
        len = 8 + tree(len_probs + kLenMid + (pos_state << 3), 3);
    } else {
        len = 16 + tree(len_probs + kLenHigh, 8);
    }
    // The marker's distance has every bit set: slot 63, then 26 direct bits
    // and 4 align bits, all ones.
    if (tree(probs + kPosSlot + ((len < 4 ? len : 3) << 6), 6) != 63) return false;
    for (unsigned i = 0; i < 26; ++i) {
        if (range_ < kTop) {
            if (in == in_end) return false;
            range_ <<= 8;
            code_ = (code_ << 8) | *in++;
        }
        range_ >>= 1;
        if (code_ < range_) return false;
        code_ -= range_;
    }
    unsigned m = 1;
    for (unsigned i = 0; i < 4; ++i) {
        if (bit(probs[kAlign + m]) != 1) return false;
        m = (m << 1) + 1;
    }
    return !short_input && finish(in, in_end);
}

void LzmaDecoder::flush_pending(LzmaWindow& w, std::size_t limit) {
    std::size_t pos = w.pos;
    std::size_t src = pos > reps_[0] ? pos - reps_[0] - 1 : pos + w.size - reps_[0] - 1;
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

LzmaResult LzmaDecoder::run(LzmaWindow& w, std::size_t limit, const std::uint8_t*& in_ref,
                            const std::uint8_t* in_limit) {
    std::uint32_t range = range_;
    std::uint32_t code = code_;
    const std::uint8_t* in = in_ref;
    unsigned state = state_;
    std::uint32_t rep0 = reps_[0];
    // Used only by rep matches: left in memory so the hot values keep registers.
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

    while (pos < limit && in < in_limit) {
        const std::uint64_t total = bias + pos;
        const unsigned pos_state = static_cast<unsigned>(total) & pb_mask;
        unsigned bit;
        LZMA_BIT(probs + kIsMatch + (state << 4) + pos_state, bit)
        if (bit == 0) {
            std::uint16_t* lit =
                probs + kLiteral +
                0x300 * ((((static_cast<unsigned>(total) << 8) | prev) >> lit_shift) & lit_mask);
            unsigned sym = 1;
            if (state < 7) {
                // lit[256..511] exist (the matched-literal tables), so the
                // last bit's look-ahead loads stay inside the table.
                std::uint32_t pv = lit[1];
                // sym itself ends the loop: a separate counter would not
                // stay in a register.
                do {
                    LZMA_LITERAL_BIT(lit, sym, pv)
                    LZMA_LITERAL_BIT(lit, sym, pv)
                } while (sym < 0x100);
            } else {
                const std::size_t src = pos > rep0 ? pos - rep0 - 1 : pos + dic_size - rep0 - 1;
                // While the decoded bits equal the match byte's, the probabilities
                // come from the upper two tables (chosen by the match bit); from
                // the first difference on the plain table is used, so the rest
                // of the byte takes the cheaper plain path.
                unsigned match_byte = dic[src];
                do {
                    match_byte <<= 1;
                    const unsigned match_bit = match_byte & 0x100u;
                    std::uint16_t* bp = lit + 0x100 + match_bit + sym;
                    const std::uint32_t pv = *bp;
                    LZMA_NORMALIZE
                    const std::uint32_t b = decode_bit<true>(range, code, *bp, pv);
                    sym = (sym << 1) + b;
                    // The bit just decoded is sym's bit 0.
                    if (((sym << 8) ^ match_bit) & 0x100u) break;
                } while (sym < 0x100);
                if (sym < 0x100) {
                    std::uint32_t pv = lit[sym];
                    // Two bits per test while at least two are left.
                    while (sym < 0x80) {
                        LZMA_LITERAL_BIT(lit, sym, pv)
                        LZMA_LITERAL_BIT(lit, sym, pv)
                    }
                    if (sym < 0x100) LZMA_LITERAL_BIT(lit, sym, pv)
                }
            }
            prev = sym & 0xFFu;
            dic[pos++] = static_cast<std::uint8_t>(prev);
            state = kStateAfterLiteral[state];
            continue;
        }

        unsigned len;
        LZMA_BIT(probs + kIsRep + state, bit)
        if (bit == 0) {
            LZMA_LEN(kLenCoder, len)
            state = state < 7 ? 7 : 10;
            std::uint16_t* slot_probs = probs + kPosSlot + ((len < 4 ? len : 3) << 6);
            unsigned slot = 1;
            LZMA_TREE_BIT(slot_probs, slot)
            LZMA_TREE_BIT(slot_probs, slot)
            LZMA_TREE_BIT(slot_probs, slot)
            LZMA_TREE_BIT(slot_probs, slot)
            LZMA_TREE_BIT(slot_probs, slot) LZMA_TREE_BIT(slot_probs, slot) slot -= 64;
            std::uint32_t dist;
            if (slot < 4) {
                dist = slot;
            } else {
                const unsigned direct_bits = (slot >> 1) - 1;
                dist = (2u | (slot & 1u)) << direct_bits;
                if (slot < 14) {
                    std::uint16_t* sp = probs + kSpecPos + dist - slot;
                    unsigned m = 1;
                    for (unsigned i = 0; i < direct_bits; ++i) {
                        LZMA_BIT(sp + m, bit)
                        m = (m << 1) + bit;
                        dist |= bit << i;
                    }
                } else {
                    unsigned n = direct_bits - 4;
                    std::uint32_t direct = 0;
                    do {
                        LZMA_NORMALIZE
                        range >>= 1;
                        code -= range;
                        const std::uint32_t t = 0u - (code >> 31);
                        code += range & t;
                        direct = (direct << 1) + (t + 1);
                    } while (--n);
                    dist += direct << 4;
                    unsigned m = 1;
                    for (unsigned i = 0; i < 4; ++i) {
                        LZMA_BIT(probs + kAlign + m, bit)
                        m = (m << 1) + bit;
                        dist |= bit << i;
                    }
                    if (dist == 0xFFFFFFFFu) {
                        result = LzmaResult::end_marker;
                        break;
                    }
                }
            }
            const std::uint64_t avail = total < dictionary ? total : dictionary;
            if (dist >= avail) {
                result = LzmaResult::error;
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
            LZMA_BIT(probs + kIsRepG0 + state, bit)
            if (bit == 0) {
                LZMA_BIT(probs + kIsRep0Long + (state << 4) + pos_state, bit)
                if (bit == 0) {
                    const std::size_t src = pos > rep0 ? pos - rep0 - 1 : pos + dic_size - rep0 - 1;
                    prev = dic[src];
                    dic[pos] = static_cast<std::uint8_t>(prev);
                    ++pos;
                    state = state < 7 ? 9 : 11;
                    continue;
                }
            } else {
                std::uint32_t dist;
                LZMA_BIT(probs + kIsRepG1 + state, bit)
                if (bit == 0) {
                    dist = reps[1];
                } else {
                    LZMA_BIT(probs + kIsRepG2 + state, bit)
                    if (bit == 0) {
                        dist = reps[2];
                    } else {
                        dist = reps[3];
                        reps[3] = reps[2];
                    }
                    reps[2] = reps[1];
                }
                reps[1] = rep0;
                rep0 = dist;
            }
            LZMA_LEN(kRepLenCoder, len)
            state = state < 7 ? 8 : 11;
        }

        std::size_t count = len + 2;
        const std::size_t room = limit - pos;
        if (count > room) {
            remaining_len_ = static_cast<unsigned>(count - room);
            count = room;
        }
        std::size_t src = pos > rep0 ? pos - rep0 - 1 : pos + dic_size - rep0 - 1;
        if (src + count <= dic_size) {
            std::uint8_t* d = dic + pos;
            const std::uint8_t* s = dic + src;
            if (rep0 + 1 >= 8 && src < pos) {
                // Far enough apart for 8-byte steps; may write up to 7 bytes
                // past the match, still below the limit, which the next
                // symbols overwrite anyway (the window's owner leaves room
                // for them: kLzmaWriteAhead).
                std::size_t i = 0;
                if (pos + count + kLzmaWriteAhead <= limit) {
                    for (; i < count; i += 8) std::memcpy(d + i, s + i, 8);
                } else {
                    for (; i < count; ++i) d[i] = s[i];
                }
            } else {
                for (std::size_t i = 0; i < count; ++i) d[i] = s[i];
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                dic[pos + i] = dic[src];
                if (++src == dic_size) src = 0;
            }
        }
        pos += count;
        prev = dic[pos - 1];
    }

    range_ = range;
    code_ = code;
    in_ref = in;
    state_ = state;
    reps_[0] = rep0;
    w.processed += pos - w.pos;
    w.pos = pos;
    return result;
}

}  // namespace quenlet::codec
