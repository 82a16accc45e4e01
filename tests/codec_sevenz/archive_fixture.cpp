// Test helpers for the 7z reader.
#include "archive_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "posix_sink.h"

namespace quenlet::codec::test {

// Wraps a path in single quotes, inside which the shell expands nothing. A single quote can't
// appear there, so each one closes the string, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string quote(const fs::path& p) {
    std::string out = "'";
    for (const char ch : p.string()) {
        if (ch == '\'')
            out += "'\\''";
        else
            out += ch;
    }
    return out + "'";
}

// Returns the command's exit status, or -1 if the shell didn't exit normally. The output is
// discarded. The redirection is appended as text, so in a chain like "cd x && 7zz ..." it binds to
// the last command only.
int run(const std::string& command) {
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The exit status is dropped, and a pipe that can't be opened gives an empty string, so callers
// can judge by the text alone.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
    return out;
}

std::vector<std::uint8_t> words(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {"alpha",   "bravo", "charlie", "delta", "echo",
                                         "foxtrot", "golf",  "hotel",   "india", "juliet"};
    std::vector<std::uint8_t> out;
    while (out.size() < size) {
        // Unsigned wraparound is intended: the same seed gives the same text on every run.
        seed = seed * 1664525u + 1013904223u;
        // The word and its number come from the higher bits. The low five bits of this generator
        // run through all 32 values in turn, so exactly one word in 32 ends its line.
        const std::string w = std::string(kWords[(seed >> 24) % 10]) +
                              std::to_string((seed >> 8) % 1000) + ((seed & 31) ? " " : "\n");
        out.insert(out.end(), w.begin(), w.end());
    }
    // The loop stops at or past the target, so the last word may be cut short.
    out.resize(size);
    return out;
}

// Names are stored as UTF-16LE, so each ASCII character is matched as its byte followed by zero.
// The scan covers the whole archive, packed data included: pick a `from` that can't turn up
// elsewhere. Equal lengths keep every offset and size in the header valid. A failed assertion only
// returns from this function, not from the calling test.
void rename_entry(std::vector<std::uint8_t>& bytes, const std::string& from,
                  const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::size_t hits = 0;
    for (std::size_t i = 0; i + 2 * from.size() <= bytes.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < from.size() && same; ++k)
            same = bytes[i + 2 * k] == from[k] && bytes[i + 2 * k + 1] == 0;
        if (!same) continue;
        for (std::size_t k = 0; k < to.size(); ++k)
            bytes[i + 2 * k] = static_cast<std::uint8_t>(to[k]);
        ++hits;
    }
    ASSERT_GE(hits, 1u);
    fix_header_crcs(bytes);
}

// A file that can't be opened reads as empty.
std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Reads from the highest byte down. at() throws when the field runs past the end, whereas put_le64
// leaves that range to its caller.
std::uint64_t le64(const std::vector<std::uint8_t>& a, std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t i = 8; i-- > 0;) v = (v << 8) | a.at(at + i);
    return v;
}

void put_le64(std::vector<std::uint8_t>& a, std::size_t at, std::uint64_t v) {
    for (std::size_t i = 0; i < 8; ++i) a[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// 0xFF and eight little-endian bytes: the longest form of a 7z number.
void put_number(std::vector<std::uint8_t>& out, std::uint64_t v) {
    out.push_back(0xFF);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// Offsets 12 and 20 of the signature header hold the next header's position, counted from byte 32,
// and its size. Throws on layouts that save() couldn't write back.
PlainArchive PlainArchive::load(const std::vector<std::uint8_t>& a) {
    std::size_t at = 32 + static_cast<std::size_t>(le64(a, 12));
    const std::size_t header_end = at + static_cast<std::size_t>(le64(a, 20));
    auto number = [&] {
        const std::uint8_t first = a.at(at++);
        std::uint64_t value = 0;
        // The leading one bits of the first byte count the bytes that follow, lowest first; the
        // bits left below them form the top part. 0x81 0x02 has one extra byte, giving 0x02 | (1
        // << 8) = 258. With 0xFF all eight rounds read a byte, which is the form put_number
        // writes.
        for (unsigned k = 0; k < 8; ++k) {
            if ((first & (0x80u >> k)) == 0)
                return value | (std::uint64_t{first & ((0x80u >> k) - 1)} << (8 * k));
            value |= std::uint64_t{a.at(at++)} << (8 * k);
        }
        return value;
    };
    // These are the ids of header, main streams info and pack info. A packed header starts with
    // 0x17 and is refused here.
    if (a.at(at) != 0x01 || a.at(at + 1) != 0x04 || a.at(at + 2) != 0x06)
        throw std::runtime_error("not a plain header that starts with pack info");
    at += 3;
    std::size_t start = 32 + static_cast<std::size_t>(number());
    // save() writes pack position 0, so an archive with a gap before its first stream can't be
    // represented.
    if (start != 32) throw std::runtime_error("data before the first pack stream");
    const std::uint64_t count = number();
    if (a.at(at++) != 0x09) throw std::runtime_error("pack info without sizes");
    PlainArchive out;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto size = static_cast<std::size_t>(number());
        out.streams.emplace_back(a.begin() + static_cast<std::ptrdiff_t>(start),
                                 a.begin() + static_cast<std::ptrdiff_t>(start + size));
        start += size;
    }
    // `at` now stands just after the last pack size; everything from there on is kept as opaque
    // bytes.
    out.header_rest.assign(a.begin() + static_cast<std::ptrdiff_t>(at),
                           a.begin() + static_cast<std::ptrdiff_t>(header_end));
    return out;
}

std::vector<std::uint8_t> PlainArchive::save() const {
    // Sized first: growing an eight-byte vector trips g++ 12's -O3 bounds check.
    std::vector<std::uint8_t> a(32, 0);
    const std::uint8_t signature[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
    std::copy(std::begin(signature), std::end(signature), a.begin());
    for (const auto& s : streams) a.insert(a.end(), s.begin(), s.end());
    const std::size_t header_at = a.size();
    // The final zero is the pack position: streams start right after the 32-byte signature header.
    a.insert(a.end(), {0x01, 0x04, 0x06, 0x00});
    put_number(a, streams.size());
    a.push_back(0x09);
    for (const auto& s : streams) put_number(a, s.size());
    a.insert(a.end(), header_rest.begin(), header_rest.end());
    // The position is relative to byte 32: streams of 10 and 5 bytes put the header at 47, stored
    // as 15. Both fields must be final before the checksums are computed.
    put_le64(a, 12, header_at - 32);
    put_le64(a, 20, a.size() - header_at);
    fix_header_crcs(a);
    return a;
}

// Overwrites in place without resizing, so `to` must be as long as `from`. The second search
// starts one byte after the first hit, so overlapping occurrences count as duplicates too.
void PlainArchive::patch_header(const std::vector<std::uint8_t>& from,
                                const std::vector<std::uint8_t>& to) {
    const auto it = std::search(header_rest.begin(), header_rest.end(), from.begin(), from.end());
    if (it == header_rest.end() ||
        std::search(it + 1, header_rest.end(), from.begin(), from.end()) != header_rest.end())
        throw std::runtime_error("the bytes to patch are not in the header exactly once");
    std::copy(to.begin(), to.end(), it);
}

namespace {

std::vector<std::uint8_t> text_bytes(std::size_t lines, unsigned seed) {
    std::string s;
    for (std::size_t i = 0; i < lines; ++i)
        s += "line " + std::to_string(i * seed % 9973) + " of the sample text, seed " +
             std::to_string(seed) + "\n";
    return {s.begin(), s.end()};
}

// Takes the generator's top byte, since its low bits repeat after short cycles.
std::vector<std::uint8_t> noise_bytes(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return out;
}

}  // namespace

void make_tree(const fs::path& root) {
    const fs::path r = root / "Release";
    write_file(r / "readme.txt", text_bytes(2000, 7));
    write_file(r / "data" / "noise.bin", noise_bytes(150000, 1));
    // ~1.2 MB: above the 64 KiB test dictionaries, and enough for the worker thread.
    write_file(r / "data" / "big.txt", text_bytes(24000, 3));
    // Real x86 code for the branch filters; named like Windows executables.
    write_file(r / "tool.exe", read_file("/bin/ls"));
    write_file(r / "lib" / "helper.dll", read_file("/bin/cp"));
    write_file(r / "data" / "empty.txt", {});
    // No file lies below these folders, so they survive only if the archive's own folder entries
    // are honoured.
    fs::create_directories(r / "empty folder" / "inner");
    write_file(r / "data" / "ünïcödé 中文 📦.txt", text_bytes(3, 11));
    fs::path deep = r / "deep";
    // The 24 levels add 182 characters to the path, separators included.
    for (int i = 0; i < 24; ++i) deep /= "level" + std::to_string(i);
    write_file(deep / "bottom.txt", text_bytes(5, 13));
}

// Treats `a` as the expected tree: "missing" means absent from `b`, "unexpected" absent from `a`.
// Listings are keyed by relative path in sorted maps, so the reported difference doesn't depend on
// directory order.
std::string compare_trees(const fs::path& a, const fs::path& b) {
    auto listing = [](const fs::path& root) {
        std::map<std::string, fs::path> out;
        for (auto it = fs::recursive_directory_iterator(root);
             it != fs::recursive_directory_iterator(); ++it)
            out[fs::relative(it->path(), root).string()] = it->path();
        return out;
    };
    const auto la = listing(a);
    const auto lb = listing(b);
    for (const auto& [rel, pa] : la) {
        const auto it = lb.find(rel);
        if (it == lb.end()) return "missing: " + rel;
        // Checked before the contents, so a folder is never read as a file.
        if (fs::is_directory(pa) != fs::is_directory(it->second)) return "kind differs: " + rel;
        if (!fs::is_directory(pa) && read_file(pa) != read_file(it->second))
            return "content differs: " + rel;
    }
    // Shared names were compared above; only extras in `b` are left to find.
    for (const auto& [rel, pb] : lb)
        if (!la.contains(rel)) return "unexpected: " + rel;
    return "";
}

// The sink is destroyed on return, before the caller looks at the extracted tree.
Result extract_to(const std::vector<std::uint8_t>& archive, const fs::path& dest,
                  const ExtractOptions& options) {
    tools::PosixSink sink(dest.string());
    return extract_7z(archive, sink, options);
}

}  // namespace quenlet::codec::test
