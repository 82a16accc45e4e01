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

// The probability after a bit given as `zero`, a mask that is all ones for
// a 0 bit: one form for both bits, through kZeroBias.
[[gnu::always_inline]] inline std::uint16_t updated_probability(std::uint32_t value,
                                                                std::uint32_t zero) {
    return static_cast<std::uint16_t>(
        value - (static_cast<std::int32_t>(value - (zero & kZeroBias)) >> kMoveBits));
}

// Decodes one bit from a coder whose range is normalised (at least kTop),
// updating `prob`, whose value the caller passes as `value` (it may have
// loaded it ahead of time). It branches on the bit: for flag bits, which
// mostly go one way.
[[gnu::always_inline]] inline std::uint32_t decode_bit(std::uint32_t& range, std::uint32_t& code,
                                                       std::uint16_t& prob, std::uint32_t value) {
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

// The same bit without a branch, in portable arithmetic: masks made from the
// bit select the new range, code and probability.
[[gnu::always_inline]] inline std::uint32_t decode_bit_masked(std::uint32_t& range,
                                                              std::uint32_t& code,
                                                              std::uint16_t& prob,
                                                              std::uint32_t value) {
    const std::uint32_t bound = (range >> kModelBits) * value;
    const std::uint32_t bit = code >= bound;
    const std::uint32_t ones = 0u - bit;
    code -= bound & ones;
    range = bound + ((range - 2 * bound) & ones);
    prob = updated_probability(value, ~ones);
    return bit;
}

// The branch-free bit for data no predictor can guess: literals, lengths,
// distances. Returns the bit as a mask, all ones for 0 and zero for 1, which
// the probability update and a caller's tree index take as they are. `pick`
// becomes `if_one` when the bit is 1, decided by the same compare: a bit
// tree loads both children's probabilities ahead and picks one, so the next
// bit waits for this one's compare, not for a load that follows it.
[[gnu::always_inline]] inline std::uint32_t decode_bit_mask(
    std::uint32_t& range, std::uint32_t& code, std::uint16_t& prob, std::uint32_t value,
    std::uint32_t& pick, std::uint32_t if_one) {
#if defined(__GNUC__) && defined(__x86_64__)
    // Compilers turn plain conditional assignments into branches, which these
    // bits must not have, so the moves are spelt out.
    const std::uint32_t bound = (range >> kModelBits) * value;
    std::uint32_t new_range = range - bound;
    std::uint32_t new_code = code - bound;
    std::uint32_t zero;
    asm("cmpl %[bound], %[code]\n\t"
        "cmovbl %[bound], %[range]\n\t"
        "cmovbl %[code], %[code_out]\n\t"
        "cmovael %[one], %[pick]\n\t"
        "sbbl %[zero], %[zero]"
        :
        [range] "+&r"(new_range), [code_out] "+&r"(new_code), [pick] "+&r"(pick), [zero] "=&r"(zero)
        : [bound] "r"(bound), [code] "r"(code), [one] "rm"(if_one)
        : "cc");
    range = new_range;
    code = new_code;
    prob = updated_probability(value, zero);
#else
    const std::uint32_t zero = decode_bit_masked(range, code, prob, value) - 1;
    pick = (pick & zero) | (if_one & ~zero);
#endif
    return zero;
}

}  // namespace quenlet::codec::range_coder
