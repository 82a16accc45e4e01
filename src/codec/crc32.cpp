// CRC-32 two ways: slicing-by-8 tables built once at compile time, and on
// x86-64 CPUs with PCLMULQDQ a carry-less-multiply fold of 64 bytes per step
// for the bulk of longer inputs. Every extracted byte passes through here.
#include "codec/crc32.h"

#include <array>

#include "codec/crc32_paths.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUENLET_CRC32_FOLDING 1
#include <immintrin.h>
#endif

namespace quenlet::codec {
namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables make_tables() {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        t[0][i] = c;
    }
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = make_tables();

inline std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// The bare shift register: no inversion on the way in or out.
std::uint32_t table_register(std::uint32_t c, const std::uint8_t* data, std::size_t size) {
    while (size >= 8) {
        const std::uint32_t a = load_le32(data) ^ c;
        const std::uint32_t b = load_le32(data + 4);
        c = kTables[7][a & 0xFF] ^ kTables[6][(a >> 8) & 0xFF] ^ kTables[5][(a >> 16) & 0xFF] ^
            kTables[4][a >> 24] ^ kTables[3][b & 0xFF] ^ kTables[2][(b >> 8) & 0xFF] ^
            kTables[1][(b >> 16) & 0xFF] ^ kTables[0][b >> 24];
        data += 8;
        size -= 8;
    }
    while (size--) c = (c >> 8) ^ kTables[0][(c ^ *data++) & 0xFF];
    return c;
}

#ifdef QUENLET_CRC32_FOLDING

// Below this the fold's set-up and its 16-byte finish cost more than the
// tables would.
constexpr std::size_t kFoldMinimum = 64;

// x^n mod P, bit-reflected into bits 32..1 (x^k at bit 32 - k). A 16-byte
// lane loaded little endian holds the stream's first bit in bit 0, so its
// bit t stands for x^(127 - t) counted from the lane's end. A carry-less
// product of one 64-bit half with such a constant puts x^k at bit 95 - k,
// which the lane reads as x^(k + 32). Moving a lane d bits on multiplies its
// lower half (x^64 above the upper one) by x^(d + 64) and its upper half by
// x^d, hence n = d + 32 and n = d - 32; both products stay below bit 96.
constexpr std::uint64_t fold_constant(unsigned n) {
    std::uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i) r = (r << 1) ^ (0x04C11DB7u & (0u - (r >> 31)));
    std::uint32_t reflected = 0;
    for (unsigned i = 0; i < 32; ++i) reflected |= ((r >> i) & 1u) << (31 - i);
    return std::uint64_t{reflected} << 1;
}

// Four lanes move 512 bits a step, one lane 128 bits.
constexpr std::uint64_t kFold4Low = fold_constant(512 + 32);
constexpr std::uint64_t kFold4High = fold_constant(512 - 32);
constexpr std::uint64_t kFold1Low = fold_constant(128 + 32);
constexpr std::uint64_t kFold1High = fold_constant(128 - 32);
// The values published with Intel's paper on CRC folding with PCLMULQDQ.
static_assert(kFold4Low == 0x154442BD4u && kFold4High == 0x1C6E41596u);
static_assert(kFold1Low == 0x1751997D0u && kFold1High == 0x0CCAA009Eu);

__attribute__((target("pclmul"))) inline __m128i fold(__m128i lane, __m128i constants,
                                                      __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul"))) inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Takes and returns the bare register; size is at least kFoldMinimum.
__attribute__((target("pclmul"))) std::uint32_t folding_register(std::uint32_t c,
                                                                 const std::uint8_t* data,
                                                                 std::size_t size) {
    // The register joins the stream by XOR into its first four bytes.
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x1 = load(data + 16);
    __m128i x2 = load(data + 32);
    __m128i x3 = load(data + 48);
    data += 64;
    size -= 64;

    const __m128i four =
        _mm_set_epi64x(static_cast<long long>(kFold4High), static_cast<long long>(kFold4Low));
    for (; size >= 64; data += 64, size -= 64) {
        x0 = fold(x0, four, load(data));
        x1 = fold(x1, four, load(data + 16));
        x2 = fold(x2, four, load(data + 32));
        x3 = fold(x3, four, load(data + 48));
    }

    const __m128i one =
        _mm_set_epi64x(static_cast<long long>(kFold1High), static_cast<long long>(kFold1Low));
    __m128i x = fold(fold(fold(x0, one, x1), one, x2), one, x3);
    for (; size >= 16; data += 16, size -= 16) x = fold(x, one, load(data));

    // What is left in x is congruent to everything read so far; its CRC from
    // a zero register is the register after it, and the tables take the
    // short tail from there.
    alignas(16) std::uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return table_register(table_register(0, rest, sizeof rest), data, size);
}

bool cpu_has_pclmul() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul");
}

#endif

}  // namespace

namespace crc32_paths {

std::uint32_t table(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    return ~table_register(~crc, data, size);
}

#ifdef QUENLET_CRC32_FOLDING

bool folding_available() {
    static const bool available = cpu_has_pclmul();
    return available;
}

std::uint32_t folding(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    if (size < kFoldMinimum) return table(crc, data, size);
    return ~folding_register(~crc, data, size);
}

#else

bool folding_available() {
    return false;
}

// Never chosen on these CPUs; the tables give the same result.
std::uint32_t folding(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    return table(crc, data, size);
}

#endif

}  // namespace crc32_paths

std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    return crc32_paths::folding_available() ? crc32_paths::folding(crc, data, size)
                                            : crc32_paths::table(crc, data, size);
}

}  // namespace quenlet::codec
