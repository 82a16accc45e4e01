// CRC-32: the folding path must agree with the tables bit for bit, whatever
// the length, the start address or the way the data is cut into calls; the
// tables in turn are held against a bit-at-a-time register.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string_view>
#include <vector>

#include "codec/crc32.h"
#include "codec/crc32_paths.h"

namespace quenlet::codec {
namespace {

using Path = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);

std::uint32_t bitwise(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::vector<std::uint8_t> random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(gen());
    return out;
}

// Where the CPU cannot fold, the folding cases skip with a message rather
// than pass without having run.
bool folding_here() {
    return crc32_paths::folding_available();
}

TEST(Crc32, CheckValueOnEveryPath) {
    constexpr std::string_view kCheck = "123456789";
    const auto* p = reinterpret_cast<const std::uint8_t*>(kCheck.data());
    EXPECT_EQ(crc32_update(0, p, kCheck.size()), 0xCBF43926u);
    EXPECT_EQ(crc32_paths::table(0, p, kCheck.size()), 0xCBF43926u);
    EXPECT_EQ(bitwise(0, p, kCheck.size()), 0xCBF43926u);
    if (folding_here()) {
        EXPECT_EQ(crc32_paths::folding(0, p, kCheck.size()), 0xCBF43926u);
    }

    // Long enough for the fold: the check string over and over.
    std::vector<std::uint8_t> repeated;
    for (int i = 0; i < 57; ++i) repeated.insert(repeated.end(), p, p + kCheck.size());
    const std::uint32_t expected = bitwise(0, repeated.data(), repeated.size());
    EXPECT_EQ(crc32_update(0, repeated.data(), repeated.size()), expected);
    EXPECT_EQ(crc32_paths::table(0, repeated.data(), repeated.size()), expected);
}

// Every length up to several 64-byte steps plus a ragged tail, from every
// start address modulo 16, over random bytes and over all ones (which leave
// the register all ones after the first byte: a stuck bit shows there).
TEST(Crc32, FoldingMatchesTablesForEveryLengthAndAlignment) {
    if (!folding_here()) GTEST_SKIP() << "this CPU has no PCLMULQDQ";
    constexpr std::size_t kMaxLength = 600, kMaxShift = 15;
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } inputs[] = {
        {"random", random_bytes(kMaxLength + kMaxShift, 19)},
        {"all 0xFF", std::vector<std::uint8_t>(kMaxLength + kMaxShift, 0xFF)},
    };
    for (const auto& input : inputs)
        for (std::size_t shift = 0; shift <= kMaxShift; ++shift)
            for (std::size_t length = 0; length <= kMaxLength; ++length) {
                const std::uint8_t* p = input.bytes.data() + shift;
                const std::uint32_t expected = crc32_paths::table(0, p, length);
                ASSERT_EQ(bitwise(0, p, length), expected)
                    << input.name << ", start +" << shift << ", length " << length;
                ASSERT_EQ(crc32_paths::folding(0, p, length), expected)
                    << input.name << ", start +" << shift << ", length " << length;
                // A register carried in from earlier data takes the same way.
                ASSERT_EQ(crc32_paths::folding(0x9E3779B9u, p, length),
                          crc32_paths::table(0x9E3779B9u, p, length))
                    << input.name << ", start +" << shift << ", length " << length;
            }
}

// Data that arrives in pieces: each call continues from the last one's
// result, cut at random points so pieces fall below, at and far above the
// size where the fold starts.
TEST(Crc32, PiecesChainToTheWholeOnEveryPath) {
    const auto data = random_bytes(300000, 7);
    const std::uint32_t whole = crc32_paths::table(0, data.data(), data.size());
    EXPECT_EQ(crc32(data), whole);

    std::vector<std::pair<const char*, Path>> paths = {{"table", crc32_paths::table},
                                                       {"public", crc32_update}};
    if (folding_here()) paths.emplace_back("folding", crc32_paths::folding);

    std::mt19937 gen(11);
    for (int round = 0; round < 40; ++round) {
        // Small pieces in early rounds, large ones later.
        const std::size_t largest = std::size_t{8} << (round % 16);
        std::vector<std::size_t> cuts{0, data.size()};
        for (std::size_t at = 0; at < data.size();) {
            at += 1 + gen() % largest;
            if (at < data.size()) cuts.push_back(at);
        }
        std::sort(cuts.begin(), cuts.end());
        for (const auto& [name, path] : paths) {
            std::uint32_t crc = 0;
            for (std::size_t i = 1; i < cuts.size(); ++i)
                crc = path(crc, data.data() + cuts[i - 1], cuts[i] - cuts[i - 1]);
            ASSERT_EQ(crc, whole) << name << ", round " << round << ", " << cuts.size() - 1
                                  << " pieces";
        }
    }
}

}  // namespace
}  // namespace quenlet::codec
