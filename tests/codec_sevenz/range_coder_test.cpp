// The range coder's bit has three forms (branching, masked, and on x86-64
// conditional moves that also pick the next probability); every one must
// leave the same range, code and probability and give the same bit, for
// every probability.
#include "codec/lzma/range_coder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace quenlet::codec::test {
namespace {

using namespace range_coder;

TEST(RangeCoder, EveryFormOfTheBitAgrees) {
    std::mt19937 random(20261216);
    for (std::uint32_t value = 1; value < kModelTotal; ++value) {
        for (int k = 0; k < 64; ++k) {
            // A normalised coder: range at least kTop, code below range. Every
            // fourth sample puts code next to the bound, where the forms would
            // part if one compared the other way round.
            const std::uint32_t range = kTop + random() % (0u - kTop);
            const std::uint32_t bound = (range >> kModelBits) * value;
            std::uint32_t code = random() % range;
            if (k % 4 == 0) code = bound - (k / 4) % 2;
            std::uint32_t r[3] = {range, range, range};
            std::uint32_t c[3] = {code, code, code};
            std::uint16_t p[3] = {};
            std::uint32_t pick = 111;
            const std::uint32_t bits[3] = {decode_bit(r[0], c[0], p[0], value),
                                           decode_bit_masked(r[1], c[1], p[1], value),
                                           decode_bit_mask(r[2], c[2], p[2], value, pick, 222) + 1};
            for (int f = 1; f < 3; ++f) {
                ASSERT_EQ(bits[f], bits[0]) << "form " << f << ", p " << value << ", code " << code;
                ASSERT_EQ(r[f], r[0]) << "form " << f << ", p " << value;
                ASSERT_EQ(c[f], c[0]) << "form " << f << ", p " << value;
                ASSERT_EQ(p[f], p[0]) << "form " << f << ", p " << value;
            }
            ASSERT_EQ(pick, bits[0] == 1 ? 222u : 111u);
            ASSERT_EQ(bits[0], code >= bound ? 1u : 0u);
        }
    }
}

}  // namespace
}  // namespace quenlet::codec::test
