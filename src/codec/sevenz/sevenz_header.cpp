// 7z signature header and header parsing. Every count is checked against the
// bytes left before anything is sized from it; pack streams are checked to
// lie inside the archive image.
#include <algorithm>
#include <cstring>

#include "codec/crc32.h"
#include "codec/sevenz/header_cursor.h"
#include "codec/sevenz/sevenz_archive.h"
#include "text/utf8.h"

namespace quenlet::codec {
namespace {

constexpr std::uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t kSignatureHeaderSize = 32;
constexpr int kMaxHeaderNesting = 4;
constexpr std::size_t kMaxCoderStreams = 64;

enum Property : std::uint64_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kAnti = 0x10,
    kName = 0x11,
    kWinAttributes = 0x15,
    kEncodedHeader = 0x17,
    kDummy = 0x19,
};

using Status = std::expected<void, std::string>;
// One flag per byte (not std::vector<bool>: its proxies trip -Wnull-dereference).
using Bits = std::vector<std::uint8_t>;

std::unexpected<std::string> malformed(const char* what) {
    return std::unexpected(error_text(ReaderError::malformed, what));
}

std::unexpected<std::string> refused_memory() {
    return std::unexpected(error_text(ReaderError::memory_limit));
}

Bits read_bits(HeaderCursor& c, std::size_t n) {
    Bits bits;
    if (n > c.remaining() * 8) {
        c.fail();
        return bits;
    }
    bits.resize(n);
    std::uint8_t byte = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 8 == 0) byte = c.byte();
        bits[i] = (byte & (0x80 >> (i % 8))) != 0 ? 1 : 0;
    }
    return bits;
}

// "All defined" byte, else a bit vector.
Bits read_defined(HeaderCursor& c, std::size_t n) {
    if (c.byte() != 0) return Bits(c.ok() ? n : 0, 1);
    return read_bits(c, n);
}

std::vector<std::optional<std::uint32_t>> read_digests(HeaderCursor& c, std::size_t n) {
    const Bits defined = read_defined(c, n);
    std::vector<std::optional<std::uint32_t>> out;
    if (!c.ok()) return out;
    const auto count = static_cast<std::size_t>(std::count(defined.begin(), defined.end(), 1));
    if (count > c.remaining() / 4) {
        c.fail();
        return out;
    }
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        if (defined[i]) out[i] = c.u32();
    return out;
}

// UTF-16LE code units up to a terminating zero; unpaired surrogates become
// U+FFFD.
std::string read_name(HeaderCursor& c) {
    std::u16string units;
    for (;;) {
        const auto unit = static_cast<char16_t>(c.byte() | unsigned{c.byte()} << 8);
        if (!c.ok() || unit == 0) break;
        units.push_back(unit);
    }
    return text::utf16_to_utf8(std::u16string_view(units));
}

bool checked_add(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    out = a + b;
    return out >= a;
}

// Where a folder's parts start in the streams' tables (and its coders' bytes
// in coder_bytes), while the tables still grow; views are made once they are
// complete.
struct FolderExtent {
    std::size_t coders = 0, bonds = 0, packed_inputs = 0, outputs = 0;
    std::size_t coder_count = 0, bond_count = 0, packed_count = 0, output_count = 0;
};
struct CoderExtent {
    std::size_t method = 0, method_size = 0, properties = 0, properties_size = 0;
};

Status read_folder(HeaderCursor& c, SevenZipStreams& s, SevenZipFolder& f, FolderExtent& at,
                   std::vector<CoderExtent>& coder_bytes) {
    const std::size_t num_coders = c.count(2);
    if (!c.ok() || num_coders == 0 || num_coders > kMaxCoderStreams)
        return malformed("bad coder count");
    std::size_t total_in = 0;
    std::size_t total_out = 0;
    at.coders = s.coder_table.size();
    at.coder_count = num_coders;
    for (std::size_t k = 0; k < num_coders; ++k) {
        SevenZipCoder coder;
        CoderExtent bytes;
        const std::uint8_t flags = c.byte();
        if ((flags & 0xC0) != 0) return malformed("unsupported coder flags");
        const auto id = c.bytes(flags & 0x0F);
        bytes.method = s.coder_bytes.size();
        bytes.method_size = id.size();
        s.coder_bytes.insert(s.coder_bytes.end(), id.begin(), id.end());
        if (flags & 0x10) {
            coder.inputs = static_cast<std::uint32_t>(std::min<std::uint64_t>(c.number(), 1000));
            coder.outputs = static_cast<std::uint32_t>(std::min<std::uint64_t>(c.number(), 1000));
        }
        if (flags & 0x20) {
            const auto props = c.bytes(c.number());
            bytes.properties = s.coder_bytes.size();
            bytes.properties_size = props.size();
            s.coder_bytes.insert(s.coder_bytes.end(), props.begin(), props.end());
        }
        if (!c.ok()) return malformed("truncated coder");
        total_in += coder.inputs;
        total_out += coder.outputs;
        if (coder.outputs == 0 || total_in > kMaxCoderStreams || total_out > kMaxCoderStreams)
            return malformed("bad coder stream counts");
        s.coder_table.push_back(coder);
        coder_bytes.push_back(bytes);
    }
    const std::size_t num_bonds = total_out - 1;
    if (total_in < num_bonds) return malformed("bad bond count");
    at.bonds = s.bond_table.size();
    at.bond_count = num_bonds;
    for (std::size_t k = 0; k < num_bonds; ++k) {
        const std::uint64_t i = c.number();
        const std::uint64_t o = c.number();
        if (!c.ok() || i >= total_in || o >= total_out) return malformed("bad bond");
        s.bond_table.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(o));
    }
    const std::span<const std::pair<std::uint32_t, std::uint32_t>> bonds(
        s.bond_table.data() + at.bonds, num_bonds);
    const std::size_t num_packed = total_in - num_bonds;
    if (num_packed == 0) return malformed("folder without packed stream");
    auto bound_input = [&](std::size_t i) {
        return std::any_of(bonds.begin(), bonds.end(), [&](auto& b) { return b.first == i; });
    };
    at.packed_inputs = s.packed_input_table.size();
    at.packed_count = num_packed;
    if (num_packed == 1) {
        std::size_t i = 0;
        while (i < total_in && bound_input(i)) ++i;
        if (i == total_in) return malformed("no packed input");
        s.packed_input_table.push_back(static_cast<std::uint32_t>(i));
    } else {
        for (std::size_t k = 0; k < num_packed; ++k) {
            const std::uint64_t i = c.number();
            if (!c.ok() || i >= total_in || bound_input(static_cast<std::size_t>(i)))
                return malformed("bad packed input");
            s.packed_input_table.push_back(static_cast<std::uint32_t>(i));
        }
    }
    // Exactly one output is left unbound: the folder's result.
    std::size_t unbound = 0;
    for (std::size_t o = 0; o < total_out; ++o) {
        if (std::none_of(bonds.begin(), bonds.end(), [&](auto& b) { return b.second == o; })) {
            f.main_output = static_cast<std::uint32_t>(o);
            ++unbound;
        }
    }
    if (unbound != 1) return malformed("bad bonds");
    at.output_count = total_out;
    return {};
}

// Table sizes are charged to the budget before they are allocated: a small
// packed header can claim millions of entries.
bool charge(MemoryBudget& budget, std::size_t count, std::size_t each) {
    return budget.take(static_cast<std::uint64_t>(count) * each);
}

// PackInfo: the packed streams, laid end to end from their start position.
Status read_pack_info(HeaderCursor& c, std::span<const std::uint8_t> image, SevenZipStreams& s,
                      MemoryBudget& budget) {
    const std::uint64_t pack_pos = c.number();
    const std::size_t n = c.count(1);
    if (!c.ok()) return malformed("bad pack info");
    if (!charge(budget, n, sizeof(std::uint64_t) + sizeof(std::span<const std::uint8_t>)))
        return refused_memory();
    std::uint64_t id = c.number();
    std::vector<std::uint64_t> sizes(n, 0);
    if (id == kSize) {
        for (auto& size : sizes) size = c.number();
        id = c.number();
    }
    if (id == kCrc) {
        read_digests(c, n);
        id = c.number();
    }
    if (!c.ok() || id != kEnd) return malformed("bad pack info");
    std::uint64_t offset;
    if (!checked_add(kSignatureHeaderSize, pack_pos, offset)) return malformed("bad pack position");
    s.packs.reserve(n);
    for (const std::uint64_t size : sizes) {
        std::uint64_t end;
        if (!checked_add(offset, size, end) || end > image.size())
            return std::unexpected(error_text(ReaderError::truncated));
        s.packs.push_back(
            image.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
        offset = end;
    }
    return {};
}

// UnpackInfo: the folders, their coders' output sizes and their checksums.
Status read_unpack_info(HeaderCursor& c, SevenZipStreams& s, MemoryBudget& budget) {
    if (c.number() != kFolder) return malformed("folder list expected");
    const std::size_t n = c.count(3);
    if (c.byte() != 0 || !c.ok()) return malformed("bad folder list");
    if (!charge(budget, n, sizeof(SevenZipFolder) + sizeof(FolderExtent))) return refused_memory();
    s.folders.resize(n);
    std::vector<FolderExtent> at(n);
    std::vector<CoderExtent> coder_bytes;
    std::size_t next_pack = 0;
    for (std::size_t k = 0; k < n; ++k) {
        SevenZipFolder& f = s.folders[k];
        if (auto r = read_folder(c, s, f, at[k], coder_bytes); !r) return r;
        f.first_pack_stream = next_pack;
        next_pack += at[k].packed_count;
        if (next_pack > s.packs.size()) return malformed("folders need more pack streams");
    }
    if (c.number() != kCodersUnpackSize) return malformed("unpack sizes expected");
    for (std::size_t k = 0; k < n; ++k) {
        at[k].outputs = s.unpacked_size_table.size();
        for (std::size_t o = 0; o < at[k].output_count; ++o)
            s.unpacked_size_table.push_back(c.number());
    }
    // The tables are complete: the folders' views into them.
    for (std::size_t k = 0; k < s.coder_table.size(); ++k) {
        const std::span<const std::uint8_t> bytes(s.coder_bytes);
        s.coder_table[k].method = bytes.subspan(coder_bytes[k].method, coder_bytes[k].method_size);
        s.coder_table[k].properties =
            bytes.subspan(coder_bytes[k].properties, coder_bytes[k].properties_size);
    }
    for (std::size_t k = 0; k < n; ++k) {
        SevenZipFolder& f = s.folders[k];
        f.coders = std::span(s.coder_table).subspan(at[k].coders, at[k].coder_count);
        f.bonds = std::span(s.bond_table).subspan(at[k].bonds, at[k].bond_count);
        f.packed_inputs =
            std::span(s.packed_input_table).subspan(at[k].packed_inputs, at[k].packed_count);
        f.unpacked_sizes =
            std::span(s.unpacked_size_table).subspan(at[k].outputs, at[k].output_count);
    }
    std::uint64_t id = c.number();
    if (id == kCrc) {
        const auto crcs = read_digests(c, n);
        for (std::size_t i = 0; i < crcs.size(); ++i) s.folders[i].crc = crcs[i];
        id = c.number();
    }
    if (!c.ok() || id != kEnd) return malformed("bad unpack info");
    return {};
}

// SubStreamsInfo: how many files each folder holds, their sizes (the last
// one's is what the others leave of the folder) and their checksums (a
// folder of one file with a checksum of its own gives that file's).
Status read_substreams_info(HeaderCursor& c, SevenZipStreams& s, MemoryBudget& budget) {
    std::uint64_t id = c.number();
    if (id == kNumUnpackStream) {
        std::size_t total = 0;
        for (auto& f : s.folders) {
            // Each substream belongs to a named entry, so it costs header bytes.
            f.substreams = static_cast<std::uint32_t>(c.count(2));
            total += f.substreams;
            if (total > c.remaining()) return malformed("too many substreams");
        }
        id = c.number();
    }
    if (!c.ok()) return malformed("bad substream counts");
    std::size_t total = 0;
    for (const auto& f : s.folders) total += f.substreams;
    if (!charge(budget, total, sizeof(std::uint64_t) + sizeof(std::optional<std::uint32_t>)))
        return refused_memory();
    s.substream_sizes.reserve(total);
    s.substream_crcs.reserve(total);
    const bool sizes_given = id == kSize;
    for (const auto& f : s.folders) {
        if (f.substreams == 0) continue;
        std::uint64_t sum = 0;
        for (std::size_t k = 1; k < f.substreams; ++k) {
            if (!sizes_given) return malformed("substream sizes missing");
            const std::uint64_t size = c.number();
            if (!checked_add(sum, size, sum) || sum > f.unpacked_size())
                return malformed("substream sizes exceed their folder");
            s.substream_sizes.push_back(size);
        }
        if (!c.ok()) return malformed("bad substream sizes");
        s.substream_sizes.push_back(f.unpacked_size() - sum);
    }
    if (sizes_given) id = c.number();
    std::size_t unknown = 0;
    for (const auto& f : s.folders)
        if (!(f.substreams == 1 && f.crc)) unknown += f.substreams;
    std::vector<std::optional<std::uint32_t>> digests;
    if (id == kCrc) {
        digests = read_digests(c, unknown);
        id = c.number();
    }
    if (!c.ok() || id != kEnd) return malformed("bad substream info");
    std::size_t next = 0;
    for (const auto& f : s.folders) {
        if (f.substreams == 1 && f.crc) {
            s.substream_crcs.push_back(f.crc);
            continue;
        }
        for (std::size_t k = 0; k < f.substreams; ++k)
            s.substream_crcs.push_back(next < digests.size() ? digests[next++] : std::nullopt);
    }
    return {};
}

// StreamsInfo: its three sections, each optional, in this order. Without
// SubStreamsInfo every folder holds one file.
Status read_streams(HeaderCursor& c, std::span<const std::uint8_t> image, SevenZipStreams& s,
                    MemoryBudget& budget) {
    std::uint64_t id = c.number();
    if (id == kPackInfo) {
        if (auto r = read_pack_info(c, image, s, budget); !r) return r;
        id = c.number();
    }
    if (id == kUnpackInfo) {
        if (auto r = read_unpack_info(c, s, budget); !r) return r;
        id = c.number();
    }
    if (id == kSubStreamsInfo) {
        if (auto r = read_substreams_info(c, s, budget); !r) return r;
        id = c.number();
    } else {
        for (const auto& f : s.folders) {
            s.substream_sizes.push_back(f.unpacked_size());
            s.substream_crcs.push_back(f.crc);
        }
    }
    if (!c.ok() || id != kEnd) return malformed("bad streams info");
    return {};
}

Status read_files(HeaderCursor& c, SevenZipArchive& a, MemoryBudget& budget) {
    const std::size_t n = c.count(1);
    if (!c.ok()) return malformed("bad file count");
    // Entries, their paths later, names (at most 1.5 bytes of UTF-8 per
    // header byte) and the per-entry flags.
    if (!charge(budget, n, 2 * sizeof(SevenZipEntry) + sizeof(std::optional<std::uint32_t>) + 3) ||
        !charge(budget, c.remaining(), 2))
        return refused_memory();
    Bits empty_stream(n, 0);
    Bits empty_file;
    Bits anti;
    std::vector<std::string> names;
    std::vector<std::optional<std::uint32_t>> attributes(n);
    for (;;) {
        const std::uint64_t type = c.number();
        if (!c.ok()) return malformed("truncated file properties");
        if (type == kEnd) break;
        HeaderCursor p(c.bytes(c.number()));
        if (!c.ok()) return malformed("truncated file property");
        const auto empties =
            static_cast<std::size_t>(std::count(empty_stream.begin(), empty_stream.end(), 1));
        switch (type) {
            case kEmptyStream:
                empty_stream = read_bits(p, n);
                break;
            case kEmptyFile:
                empty_file = read_bits(p, empties);
                break;
            case kAnti:
                anti = read_bits(p, empties);
                break;
            case kName:
                if (p.byte() != 0) return malformed("external names");
                while (p.ok() && !p.at_end() && names.size() < n) names.push_back(read_name(p));
                if (names.size() != n || !p.at_end()) return malformed("bad names");
                break;
            case kWinAttributes: {
                const Bits defined = read_defined(p, n);
                if (p.byte() != 0) return malformed("external attributes");
                for (std::size_t i = 0; i < defined.size() && p.ok(); ++i)
                    if (defined[i]) attributes[i] = p.u32();
                break;
            }
            default:
                // Times, start positions, padding: not needed for extraction.
                break;
        }
        if (!p.ok()) return malformed("bad file property");
    }
    if (n != 0 && names.size() != n) return malformed("entries without names");
    const auto empties =
        static_cast<std::size_t>(std::count(empty_stream.begin(), empty_stream.end(), 1));
    if (n - empties != a.streams.substream_sizes.size())
        return malformed("entry and stream counts differ");
    a.entries.resize(n);
    std::size_t empty_index = 0;
    std::size_t stream_index = 0;
    for (std::size_t i = 0; i < n; ++i) {
        SevenZipEntry& e = a.entries[i];
        e.name = std::move(names[i]);
        e.attributes = attributes[i];
        if (empty_stream[i]) {
            const bool is_file = empty_index < empty_file.size() && empty_file[empty_index];
            e.is_anti = empty_index < anti.size() && anti[empty_index];
            e.is_directory = !is_file;
            ++empty_index;
        } else {
            e.has_data = true;
            e.size = a.streams.substream_sizes[stream_index];
            e.crc = a.streams.substream_crcs[stream_index];
            ++stream_index;
        }
    }
    return {};
}

Status read_header(HeaderCursor& c, std::span<const std::uint8_t> image, SevenZipArchive& a,
                   MemoryBudget& budget) {
    std::uint64_t id = c.number();
    if (id == kArchiveProperties) {
        for (;;) {
            const std::uint64_t type = c.number();
            if (!c.ok() || type == kEnd) break;
            c.bytes(c.number());
        }
        id = c.number();
    }
    if (id == kAdditionalStreamsInfo) return malformed("additional streams are not supported");
    if (id == kMainStreamsInfo) {
        if (auto r = read_streams(c, image, a.streams, budget); !r) return r;
        id = c.number();
    }
    if (id == kFilesInfo) {
        if (auto r = read_files(c, a, budget); !r) return r;
        id = c.number();
    } else if (!a.streams.substream_sizes.empty()) {
        return malformed("streams without entries");
    }
    if (!c.ok() || id != kEnd) return malformed("bad header end");
    return {};
}

}  // namespace

std::expected<SevenZipArchive, std::string> read_7z_archive(std::span<const std::uint8_t> image,
                                                            MemoryBudget& budget) {
    if (image.size() < kSignatureHeaderSize || std::memcmp(image.data(), kSignature, 6) != 0)
        return std::unexpected(error_text(ReaderError::not_7z));
    if (image[6] != 0)
        return std::unexpected(error_text(
            ReaderError::bad_version, std::to_string(image[6]) + "." + std::to_string(image[7])));
    HeaderCursor start(image.subspan(8, 24));
    const std::uint32_t start_crc = start.u32();
    if (crc32(image.subspan(12, 20)) != start_crc)
        return std::unexpected(error_text(ReaderError::start_header_crc));
    const std::uint64_t next_offset = start.u64();
    const std::uint64_t next_size = start.u64();
    const std::uint32_t next_crc = start.u32();
    SevenZipArchive archive;
    if (next_size == 0) return archive;  // an archive without entries
    std::uint64_t begin, end;
    if (!checked_add(kSignatureHeaderSize, next_offset, begin) ||
        !checked_add(begin, next_size, end) || end > image.size())
        return std::unexpected(error_text(ReaderError::truncated));
    std::span<const std::uint8_t> header =
        image.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(next_size));
    if (crc32(header) != next_crc) return std::unexpected(error_text(ReaderError::next_header_crc));

    std::vector<std::uint8_t> decoded;
    for (int depth = 0;; ++depth) {
        HeaderCursor c(header);
        const std::uint64_t id = c.number();
        if (id == kHeader) {
            if (auto r = read_header(c, image, archive, budget); !r)
                return std::unexpected(r.error());
            return archive;
        }
        if (id != kEncodedHeader || depth == kMaxHeaderNesting)
            return malformed("unknown header type");
        // The header is itself packed: decode every folder and join them.
        SevenZipStreams packed;
        if (auto r = read_streams(c, image, packed, budget); !r) return std::unexpected(r.error());
        if (packed.folders.empty()) return malformed("empty encoded header");
        std::vector<std::uint8_t> next;
        for (std::size_t f = 0; f < packed.folders.size(); ++f) {
            const std::uint64_t size = packed.folders[f].unpacked_size();
            if (!budget.take(size)) return refused_memory();
            // Damage is one kind wherever it shows: in a stream's first bytes,
            // which opening it reads, or later.
            const auto damaged = [](ReaderError kind) {
                return std::unexpected(error_text(ReaderError::in_header, error_text(kind)));
            };
            auto source = open_7z_folder(packed, f, false, budget);
            if (!source) {
                if (source.error().kind == ReaderError::corrupt_data)
                    return damaged(source.error().kind);
                return std::unexpected(source.error().text());
            }
            auto bytes = read_all(**source, size);
            if (!bytes) return damaged(bytes.error());
            if (packed.folders[f].crc && crc32(*bytes) != *packed.folders[f].crc)
                return std::unexpected(error_text(ReaderError::next_header_crc));
            next.insert(next.end(), bytes->begin(), bytes->end());
        }
        decoded = std::move(next);
        header = decoded;
    }
}

}  // namespace quenlet::codec
