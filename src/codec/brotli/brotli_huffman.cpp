// Builds canonical prefix code tables and reads the two prefix code forms of
// RFC 7932 (simple codes of up to four symbols, and complex codes whose
// lengths are themselves prefix coded).
#include "codec/brotli/brotli_huffman.h"

#include <algorithm>
#include <array>

namespace quenlet::codec::brotli {
namespace {

// Turns prefix code descriptions into lookup tables that decode_symbol can index with raw stream
// bits. read_prefix_code chooses the simple or the complex reader; each one fills an array of code
// lengths, checks it, and hands it to build_table. Tables are appended to one shared vector and
// known by their offset, since growth may move the storage. A malformed description returns -1
// before anything is appended. Running out of input is not reported here: the bit reader supplies
// zeros, and its `overran` tells.
constexpr unsigned kMaxCodeLength = 15;
// The largest alphabet: insert-and-copy lengths (distances stay below it too).
constexpr unsigned kMaxAlphabetSize = 704;

constexpr std::array<uint8_t, 256> make_reversed_bytes() {
    std::array<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (unsigned i = 0; i < 8; ++i) r |= ((b >> i) & 1) << (7 - i);
        t[b] = static_cast<uint8_t>(r);
    }
    return t;
}

constexpr std::array<uint8_t, 256> kReversedBytes = make_reversed_bytes();

// Prefix codes go into the stream most significant bit first, so table
// indexes use the code bit-reversed.
uint32_t reverse_bits(uint32_t code, unsigned length) {
    // Reverses all 16 bits by swapping the reversed bytes, then shifts out the unused low end.
    // Code 110 of length 3 becomes 0x6000, and shifting by 13 leaves 011.
    const uint32_t r16 = (uint32_t{kReversedBytes[code & 0xFF]} << 8) | kReversedBytes[code >> 8];
    return r16 >> (16 - length);
}

// Order in which the lengths of the code length code are stored.
constexpr std::array<uint8_t, 18> kCodeLengthOrder = {1, 2, 3, 4,  0,  5,  17, 6,  16,
                                                      7, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

void build_table(std::span<const uint8_t> lengths, unsigned root_bits, std::vector<uint32_t>& out) {
    const size_t base = out.size();
    const uint32_t root_size = 1u << root_bits;
    out.resize(base + root_size);

    std::array<uint16_t, kMaxCodeLength + 1> count{};
    unsigned used = 0;
    uint32_t only_symbol = 0;
    for (size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s]) {
            ++count[lengths[s]];
            ++used;
            only_symbol = static_cast<uint32_t>(s);
        }
    }
    // Each root entry gets length 0, so decoding yields the symbol without consuming bits. With no
    // used symbol at all, the result is symbol 0.
    if (used <= 1) {
        std::fill(out.begin() + static_cast<long>(base), out.end(), only_symbol << 16);
        return;
    }

    // Symbols sorted by (length, symbol): canonical code order.
    std::array<uint16_t, kMaxCodeLength + 2> start{};
    // start[len] is the first slot for that length: counts of 1 and 2 for lengths 1 and 2 give
    // start[2] = 1 and start[3] = 3. The extra array element takes the write at index 16.
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) start[len + 1] = start[len] + count[len];
    std::array<uint16_t, kMaxAlphabetSize> sorted_storage;
    const std::span<uint16_t> sorted(sorted_storage.data(), used);
    for (size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s]) sorted[start[lengths[s]]++] = static_cast<uint16_t>(s);
    }

    uint32_t code = 0;
    unsigned len = 1;
    unsigned left_in_len = count[1];
    uint32_t current_prefix = ~0u;
    size_t sub_offset = 0;
    unsigned sub_bits = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        // Going one length up appends a zero bit. Lengths 1, 2, 2 get the codes 0, 10 and 11. A
        // symbol is still pending, so a nonzero count lies ahead and the loop ends.
        while (left_in_len == 0) {
            code <<= 1;
            ++len;
            left_in_len = count[len];
        }
        --left_in_len;
        const uint32_t symbol = sorted[i];
        const uint32_t reversed = reverse_bits(code, len);
        if (len <= root_bits) {
            // The index bits above the code belong to whatever follows it, so each combination
            // needs the same entry: a 3-bit code fills 32 of 256 root slots.
            for (uint32_t k = reversed; k < root_size; k += 1u << len) {
                out[base + k] = (symbol << 16) | len;
            }
        } else {
            const uint32_t prefix = reversed & (root_size - 1);
            if (prefix != current_prefix) {
                // Codes sharing a first-level prefix are contiguous in canonical
                // order, and the last of them is the longest.
                current_prefix = prefix;
                uint32_t c = code;
                unsigned l = len;
                unsigned left = left_in_len;
                size_t j = i;
                // Walks ahead through the code assignment on copies of its state until the first
                // root_bits bits change, to learn the longest code of this group. With 8 root
                // bits, codes of 9, 10 and 10 bits need a 2-bit second level.
                while (j + 1 < sorted.size()) {
                    uint32_t next_c = c + 1;
                    unsigned next_l = l;
                    unsigned next_left = left;
                    while (next_left == 0) {
                        next_c <<= 1;
                        ++next_l;
                        next_left = count[next_l];
                    }
                    if ((next_c >> (next_l - root_bits)) != (code >> (len - root_bits))) break;
                    c = next_c;
                    l = next_l;
                    left = next_left - 1;
                    ++j;
                }
                sub_bits = l - root_bits;
                sub_offset = out.size() - base;
                out.resize(out.size() + (size_t{1} << sub_bits));
                // The offset counts from this table's start, so the link holds wherever the table
                // sits in the vector. With 8 root bits the width is at most 15 - 8 = 7, clear of
                // the flag bit.
                out[base + prefix] =
                    (static_cast<uint32_t>(sub_offset) << 16) | kLinkFlag | sub_bits;
            }
            // decode_symbol has already dropped the root bits when it reads this entry, so only
            // the remaining length is stored.
            const unsigned extra = len - root_bits;
            for (uint32_t k = reversed >> root_bits; k < (1u << sub_bits); k += 1u << extra) {
                out[base + sub_offset + k] = (symbol << 16) | extra;
            }
        }
        ++code;
    }
}

namespace {

long read_simple_code(BitReader& br, unsigned alphabet_size, std::vector<uint32_t>& tables) {
    // An alphabet of 704 needs 10 bits, which can express up to 1023, hence the range check on
    // each symbol read.
    const unsigned alphabet_bits = static_cast<unsigned>(std::bit_width(alphabet_size - 1));
    const unsigned nsym = br.read(2) + 1;
    std::array<uint16_t, 4> symbols{};
    for (unsigned i = 0; i < nsym; ++i) {
        symbols[i] = static_cast<uint16_t>(br.read(alphabet_bits));
        if (symbols[i] >= alphabet_size) return -1;
        // A repeated symbol would overwrite its own length and leave the code incomplete.
        for (unsigned j = 0; j < i; ++j) {
            if (symbols[j] == symbols[i]) return -1;
        }
    }
    std::array<uint8_t, kMaxAlphabetSize> storage{};
    const std::span<uint8_t> lengths(storage.data(), alphabet_size);
    switch (nsym) {
        case 1:
            lengths[symbols[0]] = 1;  // the only symbol: build_table gives it no bits
            break;
        case 2:
            lengths[symbols[0]] = 1;
            lengths[symbols[1]] = 1;
            break;
        case 3:
            lengths[symbols[0]] = 1;
            lengths[symbols[1]] = 2;
            lengths[symbols[2]] = 2;
            break;
        default:
            // One more bit picks between lengths 1, 2, 3, 3 and four times 2; both fill the code
            // space exactly. Among equal lengths, build_table assigns codes by symbol value, not
            // by reading order.
            if (br.read(1)) {
                lengths[symbols[0]] = 1;
                lengths[symbols[1]] = 2;
                lengths[symbols[2]] = 3;
                lengths[symbols[3]] = 3;
            } else {
                for (unsigned i = 0; i < 4; ++i) lengths[symbols[i]] = 2;
            }
            break;
    }
    const long offset = static_cast<long>(tables.size());
    build_table(lengths, kRootBits, tables);
    return offset;
}

// Lengths 0..5 of the code length code, stored with a fixed variable-length
// code; returns the length and how many bits it took.
std::pair<uint8_t, uint8_t> read_code_length_code_length(uint32_t bits4) {
    switch (bits4 & 3) {
        case 0:
            return {0, 2};
        case 1:
            return {4, 2};
        case 2:
            return {3, 2};
        default:
            if ((bits4 & 4) == 0) return {2, 3};
            return (bits4 & 8) ? std::pair<uint8_t, uint8_t>{5, 4}
                               : std::pair<uint8_t, uint8_t>{1, 4};
    }
}

long read_complex_code(BitReader& br, unsigned hskip, unsigned alphabet_size,
                       std::vector<uint32_t>& tables) {
    std::array<uint8_t, 18> cl_lengths{};
    // Code space in units of 1/32, as lengths go up to 5: lengths 1, 2, 2 use 16 + 8 + 8 and end
    // the list early. The first `hskip` lengths in storage order stay zero.
    int space = 32;
    unsigned nonzero = 0;
    for (unsigned i = hskip; i < kCodeLengthOrder.size(); ++i) {
        br.ensure(4);
        auto [len, bits] = read_code_length_code_length(static_cast<uint32_t>(br.peek()));
        br.drop(bits);
        cl_lengths[kCodeLengthOrder[i]] = len;
        if (len) {
            space -= 32 >> len;
            ++nonzero;
            if (space <= 0) break;
        }
    }
    // A lone length is accepted although it leaves space over, because build_table then gives its
    // symbol no bits. No lengths at all, or too many, fail here.
    if (nonzero != 1 && space != 0) return -1;

    std::vector<uint32_t> cl_table;
    // With 5 root bits and lengths up to 5 there are no second-level links, so the loop below can
    // index the table directly.
    build_table(cl_lengths, 5, cl_table);

    std::array<uint8_t, kMaxAlphabetSize> storage{};
    const std::span<uint8_t> lengths(storage.data(), alphabet_size);
    unsigned i = 0;
    // Space in units of 2^-15, the longest code. Reading stops once it is used up, and the
    // remaining symbols keep length 0.
    int code_space = 32768;
    uint8_t previous_nonzero = 8;
    uint32_t last_symbol = 0;
    uint32_t repeat = 0;
    while (i < alphabet_size && code_space > 0) {
        br.ensure(5);
        const uint32_t entry = cl_table[br.peek() & 31];
        br.drop(entry & 0xFF);
        const uint32_t symbol = entry >> 16;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            if (symbol) {
                previous_nonzero = static_cast<uint8_t>(symbol);
                code_space -= 32768 >> symbol;
            }
            repeat = 0;
        } else {
            const unsigned extra_bits = symbol == 16 ? 2 : 3;
            const uint8_t value = symbol == 16 ? previous_nonzero : 0;
            if (last_symbol != symbol) repeat = 0;
            const uint32_t old_repeat = repeat;
            // Consecutive repeats of the same symbol extend one run instead of adding up. Symbol
            // 17 with extra bits 2 gives 5 zeros; another with extra bits 1 raises the total to (5
            // - 2) * 8 + 1 + 3 = 28, so 23 more are written.
            if (repeat > 0) repeat = (repeat - 2) << extra_bits;
            repeat += br.read(extra_bits) + 3;
            const uint32_t delta = repeat - old_repeat;
            if (delta > alphabet_size - i) return -1;
            std::fill_n(lengths.begin() + i, delta, value);
            i += delta;
            if (value) code_space -= static_cast<int>(delta) * (32768 >> value);
        }
        last_symbol = symbol;
    }
    // Rejects incomplete and oversubscribed codes alike, so a single used symbol can come only
    // from the simple form.
    if (code_space != 0) return -1;
    const long offset = static_cast<long>(tables.size());
    build_table(lengths, kRootBits, tables);
    return offset;
}

}  // namespace

long read_prefix_code(BitReader& br, unsigned alphabet_size, std::vector<uint32_t>& tables) {
    // The upper bound protects the fixed arrays of kMaxAlphabetSize entries used by both readers
    // and build_table.
    if (alphabet_size < 2 || alphabet_size > kMaxAlphabetSize) return -1;
    // The value 1 marks a simple code; 0, 2 and 3 are skip counts for the complex form.
    const unsigned hskip = br.read(2);
    if (hskip == 1) return read_simple_code(br, alphabet_size, tables);
    return read_complex_code(br, hskip, alphabet_size, tables);
}

}  // namespace quenlet::codec::brotli
