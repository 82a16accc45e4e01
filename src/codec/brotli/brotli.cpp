// Brotli decoder: stream and meta-block headers, block switching, context
// modelling, the distance cache and static dictionary references. The whole
// output stays in one buffer, so back references read it directly.
#include "codec/brotli/brotli.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "codec/brotli/brotli_bit_reader.h"
#include "codec/brotli/brotli_context.h"
#include "codec/brotli/brotli_dictionary.h"
#include "codec/brotli/brotli_huffman.h"

namespace quenlet::codec {
namespace {

using namespace brotli;

// Every way a stream can fail, each with its one text (after "brotli: ").
#define QUENLET_BROTLI_ERRORS(X)                               \
    X(truncated, "truncated stream")                           \
    X(invalid_window, "invalid window size")                   \
    X(reserved_bit, "reserved bit set")                        \
    X(invalid_metadata_length, "invalid metadata length")      \
    X(invalid_meta_block_length, "invalid meta-block length")  \
    X(nonzero_padding, "nonzero padding bits")                 \
    X(invalid_prefix_code, "invalid prefix code")              \
    X(context_map_run, "context map run too long")             \
    X(invalid_block_type, "invalid block type")                \
    X(insert_too_long, "insert length exceeds the meta-block") \
    X(invalid_distance, "invalid distance")                    \
    X(copy_too_long, "copy length exceeds the meta-block")     \
    X(output_limit, "output exceeds the limit")                \
    X(output_too_short, "output too short")                    \
    X(trailing_data, "data after the end of the stream")

enum class Error : uint8_t {
#define QUENLET_BROTLI_ERROR_KIND(kind, text) kind,
    QUENLET_BROTLI_ERRORS(QUENLET_BROTLI_ERROR_KIND)
#undef QUENLET_BROTLI_ERROR_KIND
};

std::string error_text(Error e) {
    std::string_view text;
    switch (e) {
#define QUENLET_BROTLI_ERROR_TEXT(kind, words) \
    case Error::kind:                          \
        text = words;                          \
        break;
        QUENLET_BROTLI_ERRORS(QUENLET_BROTLI_ERROR_TEXT)
#undef QUENLET_BROTLI_ERROR_TEXT
    }
    return "brotli: " + std::string(text);
}

// What a step of the decoder returns: nothing, or why the stream is refused.
using Failure = std::optional<Error>;

struct LengthCode {
    uint32_t base;
    uint8_t extra;
};

constexpr std::array<LengthCode, 24> kInsertLengths = {{
    {0, 0},   {1, 0},   {2, 0},   {3, 0},   {4, 0},     {5, 0},     {6, 1},     {8, 1},
    {10, 2},  {14, 2},  {18, 3},  {26, 3},  {34, 4},    {50, 4},    {66, 5},    {98, 5},
    {130, 6}, {194, 7}, {322, 8}, {578, 9}, {1090, 10}, {2114, 12}, {6210, 14}, {22594, 24},
}};

constexpr std::array<LengthCode, 24> kCopyLengths = {{
    {2, 0},  {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},     {9, 0},
    {10, 1}, {12, 1},  {14, 2},  {18, 2},  {22, 3},  {30, 3},  {38, 4},    {54, 4},
    {70, 5}, {102, 5}, {134, 6}, {198, 7}, {326, 8}, {582, 9}, {1094, 10}, {2118, 24},
}};

constexpr std::array<LengthCode, 26> kBlockCounts = {{
    {1, 2},     {5, 2},     {9, 2},     {13, 2},    {17, 3},     {25, 3},  {33, 3},
    {41, 3},    {49, 4},    {65, 4},    {81, 4},    {97, 4},     {113, 5}, {145, 5},
    {177, 5},   {209, 5},   {241, 6},   {305, 6},   {369, 7},    {497, 8}, {753, 9},
    {1265, 10}, {2289, 11}, {4337, 12}, {8433, 13}, {16625, 24},
}};

// Insert-and-copy symbol split into its insert and copy length codes.
struct CommandCode {
    uint8_t insert_code;
    uint8_t copy_code;
    bool last_distance;  // the command reuses the last distance
};

constexpr std::array<CommandCode, 704> make_command_codes() {
    // First insert code and first copy code of each 64-symbol cell.
    constexpr uint8_t kInsertBase[11] = {0, 0, 0, 0, 8, 8, 0, 16, 8, 16, 16};
    constexpr uint8_t kCopyBase[11] = {0, 8, 0, 8, 0, 8, 16, 0, 16, 8, 16};
    std::array<CommandCode, 704> codes{};
    for (unsigned s = 0; s < 704; ++s) {
        const unsigned cell = s >> 6;
        codes[s].insert_code = static_cast<uint8_t>(kInsertBase[cell] + ((s >> 3) & 7));
        codes[s].copy_code = static_cast<uint8_t>(kCopyBase[cell] + (s & 7));
        codes[s].last_distance = s < 128;
    }
    return codes;
}

constexpr std::array<CommandCode, 704> kCommandCodes = make_command_codes();

constexpr uint32_t kMaxBlockCount = 1u << 24;

struct BlockCategory {
    unsigned types = 1;
    unsigned type = 0;
    unsigned previous = 1;
    uint32_t count = kMaxBlockCount;
    const uint32_t* type_table = nullptr;
    const uint32_t* count_table = nullptr;
};

// Where decoded bytes go: a caller buffer of fixed size, or a vector grown on
// demand up to a limit.
struct Output {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    size_t limit = 0;
    std::vector<uint8_t>* growable = nullptr;

    bool reserve_more(size_t n) {
        if (n > limit - size) return false;
        if (n <= capacity - size) return true;
        if (!growable) return false;
        size_t wanted = std::max(size + n, std::min(limit, capacity * 2));
        growable->resize(wanted);
        data = growable->data();
        capacity = wanted;
        return true;
    }
};

// What the header of one compressed meta-block sets up for its commands:
// the block categories, the distance parameters, the context maps and the
// prefix-code tables (pointers into the decoder's table store).
struct MetaBlockCodes {
    std::array<BlockCategory, 3> categories;  // literals, commands, distances
    unsigned postfix_bits = 0;
    unsigned direct = 0;
    std::vector<uint8_t> modes;         // context mode of each literal block type
    std::vector<uint8_t> literal_map;   // 64 trees per literal block type
    std::vector<uint8_t> distance_map;  // 4 trees per distance block type
    std::vector<const uint32_t*> literal_tables;
    std::vector<const uint32_t*> command_tables;
    std::vector<const uint32_t*> distance_tables;
};

// One insert-and-copy command: its code, how many literals come first, then
// how many bytes to copy.
struct Command {
    const CommandCode& code;
    uint32_t insert;
    uint32_t copy;
};

[[gnu::always_inline]] inline Command read_command(const uint32_t* table, BitReader& br) {
    br.ensure(15);
    const CommandCode& code = kCommandCodes[decode_symbol(table, br)];
    const LengthCode& insert = kInsertLengths[code.insert_code];
    const LengthCode& copy = kCopyLengths[code.copy_code];
    const uint32_t insert_length = insert.base + br.read(insert.extra);
    const uint32_t copy_length = copy.base + br.read(copy.extra);
    return {code, insert_length, copy_length};
}

// The distance that distance symbol `code` names: one of the last four
// distances (`last`, latest first), or one of them adjusted, which may come
// out 0 or less (invalid); a direct distance (below 16 + `direct`); or one
// with extra bits and `postfix_bits` low bits taken from the symbol.
[[gnu::always_inline]] inline int64_t read_distance(unsigned code,
                                                    const std::array<int64_t, 4>& last,
                                                    unsigned direct, unsigned postfix_bits,
                                                    BitReader& br) {
    if (code < 16) {
        static constexpr uint8_t kSlot[16] = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
        static constexpr int8_t kDelta[16] = {0, 0, 0, 0, -1, 1, -2, 2, -3, 3, -1, 1, -2, 2, -3, 3};
        return last[kSlot[code]] + kDelta[code];
    }
    if (code < 16 + direct) return code - 15;
    const uint32_t c = code - direct - 16;
    const unsigned extra_bits = 1 + (c >> (postfix_bits + 1));
    const uint32_t high = c >> postfix_bits;
    const int64_t offset = ((int64_t{2} + (high & 1)) << extra_bits) - 4;
    const int64_t extra = br.read(extra_bits);
    const uint32_t postfix = c & ((1u << postfix_bits) - 1);
    return ((offset + extra) << postfix_bits) + postfix + direct + 1;
}

// Copies `length` bytes from `distance` (1 or more) back, where source and
// copy may overlap.
[[gnu::always_inline]] inline void copy_back(uint8_t* to, size_t distance, uint32_t length) {
    const uint8_t* from = to - distance;
    uint32_t i = 0;
    if (distance >= length) {
        std::memcpy(to, from, length);
        i = length;
    } else if (distance >= 8) {
        // Eight bytes at a time: each chunk reads bytes at least eight back,
        // which are final even where source and copy overlap.
        for (; i + 8 <= length; i += 8) std::memcpy(to + i, from + i, 8);
    }
    for (; i < length; ++i) to[i] = from[i];
}

class Decoder {
  public:
    Decoder(std::span<const uint8_t> input, Output& out) : br_(input), out_(out) {}

    Failure run();

  private:
    Failure decode_stream();
    Failure read_window();
    Failure read_metadata();
    Failure copy_uncompressed(size_t length);
    Failure decode_compressed(size_t length);
    Failure read_meta_block_codes(MetaBlockCodes& codes);
    Failure run_commands(MetaBlockCodes& codes, size_t length);
    Failure read_context_map(std::vector<uint8_t>& map, unsigned trees);
    Failure read_codes(unsigned count, unsigned alphabet, std::vector<long>& offsets);
    unsigned read_count_of_types();
    uint32_t read_block_count(const uint32_t* table);
    // Rare, and kept out of the command loop so as not to crowd it.
    [[gnu::noinline]] bool switch_block(BlockCategory& c);

    BitReader br_;
    Output& out_;
    size_t window_ = 0;
    std::array<int64_t, 4> distances_ = {4, 11, 15, 16};  // last distance first
    std::vector<uint32_t> tables_;
};

unsigned Decoder::read_count_of_types() {
    if (br_.read(1) == 0) return 1;
    const unsigned n = br_.read(3);
    if (n == 0) return 2;
    return (1u << n) + br_.read(n) + 1;
}

uint32_t Decoder::read_block_count(const uint32_t* table) {
    br_.ensure(15);
    const LengthCode& code = kBlockCounts[decode_symbol(table, br_)];
    return code.base + br_.read(code.extra);
}

bool Decoder::switch_block(BlockCategory& c) {
    if (c.types < 2) {
        c.count = kMaxBlockCount;
        return true;
    }
    br_.ensure(15);
    const unsigned symbol = decode_symbol(c.type_table, br_);
    unsigned next;
    if (symbol == 0) {
        next = c.previous;
    } else if (symbol == 1) {
        next = c.type + 1 == c.types ? 0 : c.type + 1;
    } else {
        next = symbol - 2;
    }
    if (next >= c.types) return false;
    c.previous = c.type;
    c.type = next;
    c.count = read_block_count(c.count_table);
    return true;
}

Failure Decoder::read_window() {
    unsigned bits;
    if (br_.read(1) == 0) {
        bits = 16;
    } else if (unsigned n = br_.read(3); n != 0) {
        bits = 17 + n;
    } else if (unsigned m = br_.read(3); m == 1) {
        return Error::invalid_window;
    } else {
        bits = m == 0 ? 17 : 8 + m;
    }
    window_ = (size_t{1} << bits) - 16;
    return {};
}

Failure Decoder::read_metadata() {
    if (br_.read(1) != 0) return Error::reserved_bit;
    const unsigned bytes = br_.read(2);
    size_t length = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        const uint32_t b = br_.read(8);
        if (i + 1 == bytes && bytes > 1 && b == 0) return Error::invalid_metadata_length;
        length |= size_t{b} << (8 * i);
    }
    if (bytes > 0) ++length;
    if (br_.align() != 0) return Error::nonzero_padding;
    const uint8_t* at = nullptr;
    if (!br_.seek_to_aligned_position(&at)) return Error::truncated;
    if (static_cast<size_t>(br_.end() - at) < length) return Error::truncated;
    br_.restart_at(at + length);
    return {};
}

Failure Decoder::copy_uncompressed(size_t length) {
    if (br_.align() != 0) return Error::nonzero_padding;
    const uint8_t* at = nullptr;
    if (!br_.seek_to_aligned_position(&at)) return Error::truncated;
    if (static_cast<size_t>(br_.end() - at) < length) return Error::truncated;
    std::memcpy(out_.data + out_.size, at, length);
    out_.size += length;
    br_.restart_at(at + length);
    return {};
}

Failure Decoder::read_codes(unsigned count, unsigned alphabet, std::vector<long>& offsets) {
    offsets.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        offsets[i] = read_prefix_code(br_, alphabet, tables_);
        if (offsets[i] < 0) return Error::invalid_prefix_code;
        if (br_.overran()) return Error::truncated;
    }
    return {};
}

Failure Decoder::read_context_map(std::vector<uint8_t>& map, unsigned trees) {
    if (trees < 2) {
        std::fill(map.begin(), map.end(), 0);
        return {};
    }
    unsigned rle_max = 0;
    if (br_.read(1)) rle_max = br_.read(4) + 1;
    std::vector<uint32_t> table;
    if (read_prefix_code(br_, trees + rle_max, table) < 0) return Error::invalid_prefix_code;
    size_t i = 0;
    while (i < map.size()) {
        if (br_.overran()) return Error::truncated;
        br_.ensure(15);
        const unsigned symbol = decode_symbol(table.data(), br_);
        if (symbol == 0) {
            map[i++] = 0;
        } else if (symbol <= rle_max) {
            const size_t run = (size_t{1} << symbol) + br_.read(symbol);
            if (run > map.size() - i) return Error::context_map_run;
            std::fill_n(map.begin() + static_cast<long>(i), run, 0);
            i += run;
        } else {
            map[i++] = static_cast<uint8_t>(symbol - rle_max);
        }
    }
    if (br_.read(1)) {
        std::array<uint8_t, 256> mtf;
        for (unsigned k = 0; k < 256; ++k) mtf[k] = static_cast<uint8_t>(k);
        for (uint8_t& v : map) {
            const uint8_t index = v;
            const uint8_t value = mtf[index];
            v = value;
            std::memmove(mtf.data() + 1, mtf.data(), index);
            mtf[0] = value;
        }
    }
    return {};
}

Failure Decoder::decode_compressed(size_t length) {
    MetaBlockCodes codes;
    if (Failure e = read_meta_block_codes(codes)) return e;
    return run_commands(codes, length);
}

Failure Decoder::read_meta_block_codes(MetaBlockCodes& codes) {
    tables_.clear();
    tables_.reserve(16384);
    std::array<BlockCategory, 3>& categories = codes.categories;
    std::array<std::array<long, 2>, 3> switch_tables{};
    for (unsigned c = 0; c < 3; ++c) {
        BlockCategory& cat = categories[c];
        cat.types = read_count_of_types();
        if (cat.types >= 2) {
            switch_tables[c][0] = read_prefix_code(br_, cat.types + 2, tables_);
            switch_tables[c][1] = read_prefix_code(br_, 26, tables_);
            if (switch_tables[c][0] < 0 || switch_tables[c][1] < 0) {
                return Error::invalid_prefix_code;
            }
            cat.count = read_block_count(tables_.data() + switch_tables[c][1]);
        }
        if (br_.overran()) return Error::truncated;
    }
    codes.postfix_bits = br_.read(2);
    codes.direct = br_.read(4) << codes.postfix_bits;

    codes.modes.resize(categories[0].types);
    for (uint8_t& m : codes.modes) m = static_cast<uint8_t>(br_.read(2));

    const unsigned literal_trees = read_count_of_types();
    codes.literal_map.resize(size_t{64} * categories[0].types);
    if (Failure e = read_context_map(codes.literal_map, literal_trees)) return e;
    const unsigned distance_trees = read_count_of_types();
    codes.distance_map.resize(size_t{4} * categories[2].types);
    if (Failure e = read_context_map(codes.distance_map, distance_trees)) return e;
    if (br_.overran()) return Error::truncated;

    std::vector<long> literal_offsets, command_offsets, distance_offsets;
    if (Failure e = read_codes(literal_trees, 256, literal_offsets)) return e;
    if (Failure e = read_codes(categories[1].types, 704, command_offsets)) return e;
    if (Failure e = read_codes(distance_trees, 16 + codes.direct + (48u << codes.postfix_bits),
                               distance_offsets)) {
        return e;
    }

    // Tables are final now; turn offsets into pointers.
    const uint32_t* base = tables_.data();
    for (unsigned c = 0; c < 3; ++c) {
        if (categories[c].types >= 2) {
            categories[c].type_table = base + switch_tables[c][0];
            categories[c].count_table = base + switch_tables[c][1];
        }
    }
    const auto pointers = [base](const std::vector<long>& offsets) {
        std::vector<const uint32_t*> tables(offsets.size());
        for (size_t i = 0; i < offsets.size(); ++i) tables[i] = base + offsets[i];
        return tables;
    };
    codes.literal_tables = pointers(literal_offsets);
    codes.command_tables = pointers(command_offsets);
    codes.distance_tables = pointers(distance_offsets);
    return {};
}

// Runs the commands of one compressed meta-block of `length` bytes.
Failure Decoder::run_commands(MetaBlockCodes& codes, size_t length) {
    const unsigned direct = codes.direct;
    const unsigned postfix_bits = codes.postfix_bits;
    const std::vector<uint8_t>& modes = codes.modes;
    const std::vector<uint8_t>& literal_map = codes.literal_map;
    const std::vector<uint8_t>& distance_map = codes.distance_map;
    const std::vector<const uint32_t*>& literal_tables = codes.literal_tables;
    const std::vector<const uint32_t*>& distance_tables = codes.distance_tables;
    std::array<BlockCategory, 3>& categories = codes.categories;
    BlockCategory& literals = categories[0];
    BlockCategory& commands = categories[1];
    BlockCategory& distances = categories[2];
    const uint8_t* literal_lookup = kContextLookup[modes[0]].data();
    // Literal trees of the current block type by context id, or the one tree
    // when all its contexts share it (then no context is computed).
    std::array<const uint32_t*, 64> literal_row_tables;
    const uint32_t* literal_single = nullptr;
    auto select_literal_trees = [&](unsigned type) {
        const uint8_t* row = literal_map.data() + size_t{64} * type;
        bool uniform = true;
        for (unsigned i = 0; i < 64; ++i) {
            literal_row_tables[i] = literal_tables[row[i]];
            uniform = uniform && row[i] == row[0];
        }
        literal_single = uniform ? literal_row_tables[0] : nullptr;
    };
    select_literal_trees(0);
    const uint32_t* command_table = codes.command_tables[0];
    const uint8_t* distance_row = distance_map.data();

    uint8_t* __restrict const buf = out_.data;
    size_t pos = out_.size;
    const size_t end = pos + length;
    uint8_t p1 = pos > 0 ? buf[pos - 1] : 0;
    uint8_t p2 = pos > 1 ? buf[pos - 2] : 0;

    // The reader lives in a local while commands run, so that stores to the
    // output cannot be taken to change it; the member gets it back whenever
    // other functions read bits (block switches, which are rare, and the
    // caller after a failure).
    BitReader br = br_;
    auto next_block = [&](BlockCategory& c) {
        br_ = br;
        const bool switched = switch_block(c);
        br = br_;
        return switched;
    };
    auto fail = [&](Error error) {
        br_ = br;
        return error;
    };
    // Every command either reads bits or writes bytes: distances that take no
    // extra bits (the cache, direct codes) are small enough that a dictionary
    // word they name uses one of the first transforms, which never come out
    // empty. So the loop ends within the input and output bounds.
    while (pos < end) {
        if (br.overran()) return fail(Error::truncated);
        if (commands.count == 0) {
            if (!next_block(commands)) return Error::invalid_block_type;
            command_table = codes.command_tables[commands.type];
        }
        --commands.count;
        const auto [cmd, insert, copy] = read_command(command_table, br);

        if (insert > end - pos) return fail(Error::insert_too_long);
        for (uint32_t remaining = insert; remaining > 0;) {
            if (literals.count == 0) {
                if (!next_block(literals)) return Error::invalid_block_type;
                literal_lookup = kContextLookup[modes[literals.type]].data();
                select_literal_trees(literals.type);
            }
            const uint32_t n = std::min(remaining, literals.count);
            literals.count -= n;
            remaining -= n;
            if (literal_single) {
                // One tree for every context of this block type: no context.
                for (uint32_t i = 0; i < n; ++i) {
                    br.ensure(15);
                    buf[pos++] = static_cast<uint8_t>(decode_symbol(literal_single, br));
                }
                p1 = buf[pos - 1];
                p2 = pos > 1 ? buf[pos - 2] : 0;
            } else {
                for (uint32_t i = 0; i < n; ++i) {
                    br.ensure(15);
                    const uint8_t ctx = context_id(literal_lookup, p1, p2);
                    p2 = p1;
                    p1 = static_cast<uint8_t>(decode_symbol(literal_row_tables[ctx], br));
                    buf[pos++] = p1;
                }
            }
        }
        if (pos == end) break;  // the copy part of the last command is ignored

        int64_t distance;
        unsigned distance_code = 0;
        if (cmd.last_distance) {
            distance = distances_[0];
        } else {
            if (distances.count == 0) {
                if (!next_block(distances)) return Error::invalid_block_type;
                distance_row = distance_map.data() + size_t{4} * distances.type;
            }
            --distances.count;
            br.ensure(15);
            const unsigned ctx = copy > 4 ? 3 : copy - 2;
            distance_code = decode_symbol(distance_tables[distance_row[ctx]], br);
            distance = read_distance(distance_code, distances_, direct, postfix_bits, br);
            if (distance <= 0) return fail(Error::invalid_distance);
        }

        const size_t max_distance = std::min(pos, window_);
        if (static_cast<uint64_t>(distance) > max_distance) {
            if (copy < kMinWordLength || copy > kMaxWordLength) {
                return fail(Error::invalid_distance);
            }
            const uint64_t word_id = static_cast<uint64_t>(distance) - max_distance - 1;
            const unsigned bits = kDictionaryBits[copy];
            const uint64_t transform = word_id >> bits;
            if (transform >= kTransformCount) return fail(Error::invalid_distance);
            const size_t index = word_id & ((uint64_t{1} << bits) - 1);
            const uint8_t* word =
                dictionary_data().data() + kDictionaryOffsets[copy] + index * copy;
            uint8_t scratch[kMaxWordLength + 16];
            const size_t n =
                transform_word(scratch, {word, copy}, static_cast<unsigned>(transform));
            if (n > end - pos) return fail(Error::copy_too_long);
            std::memcpy(buf + pos, scratch, n);
            pos += n;
        } else {
            if (copy > end - pos) return fail(Error::copy_too_long);
            if (distance_code != 0 && !cmd.last_distance) {
                distances_ = {distance, distances_[0], distances_[1], distances_[2]};
            }
            copy_back(buf + pos, static_cast<size_t>(distance), copy);
            pos += copy;
        }
        // A transform can turn a dictionary word into nothing, so even here
        // the stream may still be empty.
        p1 = pos > 0 ? buf[pos - 1] : 0;
        p2 = pos > 1 ? buf[pos - 2] : 0;
    }
    br_ = br;
    out_.size = pos;
    if (br_.overran()) return Error::truncated;
    return {};
}

Failure Decoder::run() {
    Failure e = decode_stream();
    // Whatever went wrong after the input ran out, the cause is the truncation.
    if (e && br_.overran()) return Error::truncated;
    return e;
}

Failure Decoder::decode_stream() {
    if (Failure e = read_window()) return e;
    for (;;) {
        if (br_.overran()) return Error::truncated;
        const bool last = br_.read(1) != 0;
        if (last && br_.read(1) != 0) break;  // empty last meta-block
        const unsigned nibbles_code = br_.read(2);
        if (nibbles_code == 3) {
            if (Failure e = read_metadata()) return e;
            if (last) break;
            continue;
        }
        const unsigned nibbles = 4 + nibbles_code;
        size_t length = 0;
        for (unsigned i = 0; i < nibbles; ++i) {
            const uint32_t nibble = br_.read(4);
            if (i + 1 == nibbles && nibbles > 4 && nibble == 0) {
                return Error::invalid_meta_block_length;
            }
            length |= size_t{nibble} << (4 * i);
        }
        ++length;
        if (br_.overran()) return Error::truncated;
        if (!out_.reserve_more(length)) return Error::output_limit;
        const bool uncompressed = !last && br_.read(1) != 0;
        Failure e = uncompressed ? copy_uncompressed(length) : decode_compressed(length);
        if (e) return e;
        if (last) break;
    }
    if (br_.align() != 0) return Error::nonzero_padding;
    if (br_.overran()) return Error::truncated;
    if (br_.remaining_bytes() != 0) return Error::trailing_data;
    return {};
}

}  // namespace

std::expected<std::vector<uint8_t>, std::string> brotli_decode(std::span<const uint8_t> input,
                                                               size_t max_output) {
    std::vector<uint8_t> result;
    Output out;
    out.limit = max_output;
    out.growable = &result;
    Decoder decoder(input, out);
    if (Failure e = decoder.run()) return std::unexpected(error_text(*e));
    result.resize(out.size);
    return result;
}

std::expected<void, std::string> brotli_decode_into(std::span<const uint8_t> input,
                                                    std::span<uint8_t> output) {
    Output out;
    out.data = output.data();
    out.capacity = output.size();
    out.limit = output.size();
    Decoder decoder(input, out);
    if (Failure e = decoder.run()) return std::unexpected(error_text(*e));
    if (out.size != output.size()) return std::unexpected(error_text(Error::output_too_short));
    return {};
}

}  // namespace quenlet::codec
