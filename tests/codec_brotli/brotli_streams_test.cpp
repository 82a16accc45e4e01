// Hand-made streams: the smallest valid shapes (uncompressed, metadata, a
// compressed meta-block with one-symbol codes) next to siblings that differ
// in exactly the field a check must catch.
#include <gtest/gtest.h>

#include <string>

#include "codec/brotli/brotli.h"
#include "codec_brotli/bit_writer.h"

namespace quenlet::codec {
namespace {

using test::BitWriter;

std::string as_text(const std::vector<uint8_t>& v) {
    return {v.begin(), v.end()};
}

// One compressed meta-block of `mlen` bytes whose literal, command and distance
// codes each have a single symbol (so the data itself takes no bits): every
// command inserts the literal 'a' `insert code` times and copies with the
// given distance symbol. NDIRECT is 1, so distance symbol 16 means 1.
struct Shape {
    uint32_t mlen = 3;
    uint32_t command = 136;  // insert code 1 (one literal), copy code 0 (two bytes)
    uint32_t distance_symbol = 16;
    bool second_literal_symbol = false;  // simple literal code with 2 symbols
    uint32_t literal_b = 'a';
};

std::vector<uint8_t> compressed_stream(const Shape& s) {
    BitWriter w;
    w.bits(0, 1);                        // WBITS 16
    w.bits(1, 1).bits(0, 1);             // ISLAST, not empty
    w.bits(0, 2).bits(s.mlen - 1, 16);   // four nibbles of MLEN - 1
    w.bits(0, 1).bits(0, 1).bits(0, 1);  // one block type per category
    w.bits(0, 2).bits(1, 4);             // NPOSTFIX 0, NDIRECT 1
    w.bits(0, 2);                        // literal context mode LSB6
    w.bits(0, 1).bits(0, 1);             // one literal tree, one distance tree
    if (s.second_literal_symbol) {
        w.bits(1, 2).bits(1, 2).bits('a', 8).bits(s.literal_b, 8);
    } else {
        w.bits(1, 2).bits(0, 2).bits('a', 8);
    }
    w.bits(1, 2).bits(0, 2).bits(s.command, 10);
    w.bits(1, 2).bits(0, 2).bits(s.distance_symbol, 7);  // alphabet 16 + 1 + 48
    return w.bytes();
}

TEST(BrotliStreams, SmallestValidShapes) {
    // Empty stream: WBITS 16, ISLAST, ISLASTEMPTY.
    EXPECT_EQ(brotli_decode(std::vector<uint8_t>{0x06}, 100).value().size(), 0u);

    // Uncompressed meta-block then an empty last one (the RFC's trivial form).
    const std::vector<uint8_t> raw = {0x0c, (4 & 31) << 3, 0, 8, 'h', 'e', 'l', 'l', 'o', 0x03};
    EXPECT_EQ(as_text(brotli_decode(raw, 100).value()), "hello");

    // Metadata meta-block (2 bytes skipped) before the empty last one.
    BitWriter meta;
    meta.bits(0, 1).bits(0, 1).bits(3, 2).bits(0, 1).bits(1, 2).bits(1, 8).bits(0, 1);
    auto meta_bytes = meta.bytes();
    meta_bytes.insert(meta_bytes.end(), {'x', 'y', 0x03});
    EXPECT_EQ(brotli_decode(meta_bytes, 100).value().size(), 0u);

    // Literal, then a back reference with distance 1: "a" + "aa".
    EXPECT_EQ(as_text(brotli_decode(compressed_stream({}), 100).value()), "aaa");

    // Implicit last distance (command symbol < 128 reuses distance 4, beyond the
    // start, so it names a dictionary word; copy 2 is too short for one).
    Shape implicit;
    implicit.command = 8;  // insert code 1, copy code 0, last distance
    EXPECT_FALSE(brotli_decode(compressed_stream(implicit), 100));
}

TEST(BrotliStreams, MalformedStreamsFail) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        const char* error;
    };
    Shape far;
    far.distance_symbol = 3;  // fourth-to-last distance, 16: past the start
    Shape bad_symbol;
    bad_symbol.command = 1000;  // beyond the 704-symbol alphabet
    Shape duplicate;
    duplicate.second_literal_symbol = true;  // 'a' listed twice

    BitWriter oversubscribed;  // complex literal code with lengths 1, 2, 1
    oversubscribed.bits(0, 1).bits(1, 1).bits(0, 1).bits(0, 2).bits(0, 16);
    oversubscribed.bits(0, 3).bits(0, 2).bits(0, 4).bits(0, 2).bits(0, 2);
    oversubscribed.bits(0, 2);             // HSKIP 0
    oversubscribed.bits(7, 4).bits(7, 4);  // code length symbols 1 and 2: one bit each
    oversubscribed.bits(0, 1).bits(1, 1).bits(0, 1).bits(0, 8);

    BitWriter bad_length_code;  // code length code with lengths 2, 2, 2 (space left over)
    bad_length_code.bits(0, 1).bits(1, 1).bits(0, 1).bits(0, 2).bits(0, 16);
    bad_length_code.bits(0, 3).bits(0, 2).bits(0, 4).bits(0, 2).bits(0, 2);
    bad_length_code.bits(0, 2);
    bad_length_code.bits(3, 3).bits(3, 3).bits(3, 3);
    for (int i = 0; i < 15; ++i) bad_length_code.bits(0, 2);

    auto trailing = compressed_stream({});
    trailing.push_back(0);
    auto truncated = compressed_stream({});
    truncated.pop_back();

    const Case cases[] = {
        {"empty input", {}, "truncated stream"},
        {"reserved window code", {0x11}, "invalid window size"},
        {"distance past the start", compressed_stream(far), "invalid distance"},
        {"symbol beyond the alphabet", compressed_stream(bad_symbol), "invalid prefix code"},
        {"duplicate simple code symbol", compressed_stream(duplicate), "invalid prefix code"},
        {"oversubscribed code", oversubscribed.bytes(), "invalid prefix code"},
        {"incomplete code length code", bad_length_code.bytes(), "invalid prefix code"},
        {"data after the end", trailing, "data after the end of the stream"},
        {"truncated", truncated, "truncated stream"},
        {"nonzero padding after uncompressed header",
         {0x0c, 0, 0, 0x18, 'h', 0x03},
         "nonzero padding bits"},
    };
    for (const Case& c : cases) {
        auto result = brotli_decode(c.stream, 1000);
        EXPECT_FALSE(result) << c.what;
        if (!result) {
            EXPECT_EQ(result.error(), std::string("brotli: ") + c.error) << c.what;
        }
    }
}

TEST(BrotliStreams, OutputIsBoundedByTheCaller) {
    const auto stream = compressed_stream({});
    auto limited = brotli_decode(stream, 2);
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error(), "brotli: output exceeds the limit");
    EXPECT_TRUE(brotli_decode(stream, 3));

    std::vector<uint8_t> exact(3), small(2), large(4);
    EXPECT_TRUE(brotli_decode_into(stream, exact));
    EXPECT_EQ(as_text(exact), "aaa");
    EXPECT_FALSE(brotli_decode_into(stream, small));
    EXPECT_FALSE(brotli_decode_into(stream, large));

    // A meta-block announcing 16 MiB is refused before any output is made.
    BitWriter huge;
    huge.bits(0, 1).bits(1, 1).bits(0, 1).bits(2, 2).bits(0xFFFFFF, 24);
    auto refused = brotli_decode(huge.bytes(), 1 << 20);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "brotli: output exceeds the limit");
}

}  // namespace
}  // namespace quenlet::codec
