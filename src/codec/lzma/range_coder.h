// The range coder's probability-coded bit, as LZMA and BCJ2 both code it:
// an 11-bit probability of a 0 that moves 1/32 of the way towards each bit
// decoded. Written once here; the callers differ only in how they bring the
// next input byte in (normalise).
#pragma once

#include <cstdint>

namespace quenlet::codec::range_coder {

inline constexpr std::uint32_t kTop = 1u << 24;
inline constexpr unsigned kModelBits = 11;
inline constexpr std::uint32_t kModelTotal = 1u << kModelBits;
inline constexpr unsigned kMoveBits = 5;
inline constexpr std::uint16_t kInitialProbability = kModelTotal >> 1;

// Lets the branch-free probability update of a 0 bit take a 1 bit's form:
// p + ((2048 - p) >> 5) equals p - ((p - 2017) >> 5) with an arithmetic
// shift (a floor division by 32).
inline constexpr std::uint32_t kZeroBias = kModelTotal - (1u << kMoveBits) + 1;

// The branch-free bit in portable arithmetic: masks made from the bit
// select the new range, code and probability.
[[gnu::always_inline]] inline std::uint32_t decode_bit_masked(std::uint32_t& range,
                                                              std::uint32_t& code,
                                                              std::uint16_t& prob,
                                                              std::uint32_t value) {
    const std::uint32_t bound = (range >> kModelBits) * value;
    const std::uint32_t bit = code >= bound;
    const std::uint32_t ones = 0u - bit;
    code -= bound & ones;
    range = bound + ((range - 2 * bound) & ones);
    prob = static_cast<std::uint16_t>(
        value - (static_cast<std::int32_t>(value + (kZeroBias & ones) - kZeroBias) >> kMoveBits));
    return bit;
}

// Decodes one bit from a coder whose range is normalised (at least kTop),
// updating `prob`, whose value the caller passes as `value` (it may have
// loaded it ahead of time). BranchFree computes the same without a branch on
// the bit: for literal bits, which no predictor can guess; the branching
// form suits the flag bits, which mostly go one way.
template <bool BranchFree = false>
[[gnu::always_inline]] inline std::uint32_t decode_bit(std::uint32_t& range, std::uint32_t& code,
                                                       std::uint16_t& prob, std::uint32_t value) {
    if constexpr (BranchFree) {
#if defined(__GNUC__) && defined(__x86_64__)
        // Conditional moves: the next bit's bound waits on one compare and
        // one move, where the masks cost a chain of four. Compilers turn
        // plain conditional assignments into branches, which a literal bit
        // must not have, so the moves are spelt out.
        const std::uint32_t bound = (range >> kModelBits) * value;
        std::uint32_t new_range = range - bound;
        std::uint32_t new_code = code - bound;
        std::uint32_t new_prob = value - (value >> kMoveBits);
        const std::uint32_t prob_if_zero = value + ((kModelTotal - value) >> kMoveBits);
        asm("cmpl %[bound], %[code]\n\t"
            "cmovbl %[bound], %[range]\n\t"
            "cmovbl %[code], %[code_out]\n\t"
            "cmovbl %[zero], %[prob]"
            : [range] "+&r"(new_range), [code_out] "+&r"(new_code), [prob] "+&r"(new_prob)
            : [bound] "r"(bound), [code] "r"(code), [zero] "r"(prob_if_zero)
            : "cc");
        const std::uint32_t bit = code >= bound;
        range = new_range;
        code = new_code;
        prob = static_cast<std::uint16_t>(new_prob);
        return bit;
#else
        return decode_bit_masked(range, code, prob, value);
#endif
    } else {
        const std::uint32_t bound = (range >> kModelBits) * value;
        if (code < bound) {
            range = bound;
            prob = static_cast<std::uint16_t>(value + ((kModelTotal - value) >> kMoveBits));
            return 0;
        }
        range -= bound;
        code -= bound;
        prob = static_cast<std::uint16_t>(value - (value >> kMoveBits));
        return 1;
    }
}

}  // namespace quenlet::codec::range_coder
