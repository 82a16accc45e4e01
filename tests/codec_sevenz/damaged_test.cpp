// Damaged, hostile and unsupported archives: each fails with its error text,
// without crashing, hanging, allocating without bound or writing anything
// it should not.
#include <gtest/gtest.h>

#include <cstring>

#include "archive_fixture.h"

namespace quenlet::codec::test {
namespace {

// "a" + std::to_string(n) makes g++ 12 at -O3 report a restrict overlap that
// cannot happen (a known false positive); appending to a named string does not.
std::string numbered(std::string stem, int n, std::string_view tail = "") {
    stem += std::to_string(n);
    stem += tail;
    return stem;
}

// A small tree and archives of it, made once.
class Damaged : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempFolder>();
        const fs::path tree = dir_->path() / "tree";
        std::vector<std::uint8_t> text;
        for (int i = 0; i < 300; ++i)
            for (const char ch : "some words for the text file " + std::to_string(i) + "\n")
                text.push_back(static_cast<std::uint8_t>(ch));
        write_file(tree / "Release" / "notes.txt", text);
        auto code = read_file("/bin/ls");
        code.resize(std::min<std::size_t>(code.size(), 12000));
        write_file(tree / "Release" / "tool.exe", code);
        write_file(tree / "Release" / "empty.txt", {});
        fs::create_directories(tree / "Release" / "sub");
        pack("bcj2.7z",
             "-m0=BCJ2 -m1=LZMA2:d64k -m2=LZMA:d64k:lc0:lp2 -m3=LZMA:d64k:lc0:lp2 -mb0s0:1 "
             "-mb0s1:2 -mb0s2:3");
        pack("copy.7z", "-m0=Copy -mhc=off");
        pack("lzma2.7z", "-m0=LZMA2:d1m -ms=off");
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static void pack(const std::string& name, const std::string& switches) {
        ASSERT_EQ(run("cd " + quote(dir_->path() / "tree") + " && 7zz a -t7z -bd -y " + switches +
                      " " + quote(dir_->path() / name) + " Release"),
                  0);
    }
    static std::vector<std::uint8_t> archive(const std::string& name) {
        return read_file(dir_->path() / name);
    }
    static std::string packed_with(const std::string& switches) {
        static int counter = 0;
        const std::string name = numbered("extra", counter++, ".7z");
        pack(name, switches);
        return name;
    }

    static std::unique_ptr<TempFolder> dir_;
};
std::unique_ptr<TempFolder> Damaged::dir_;

Result extract_memory(const std::vector<std::uint8_t>& bytes, MemorySink& sink) {
    ExtractOptions options;
    options.memory_limit = std::uint64_t{64} << 20;
    return extract_7z(bytes, sink, options);
}

TEST_F(Damaged, EveryTruncationFails) {
    const auto full = archive("bcj2.7z");
    const std::size_t step = full.size() > 3000 ? 3 : 1;
    for (std::size_t n = 0; n < full.size(); n += step) {
        std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        MemorySink sink;
        EXPECT_FALSE(extract_memory(cut, sink).has_value()) << "truncated at " << n;
        EXPECT_TRUE(sink.files.empty()) << "wrote files from an archive cut at " << n;
    }
}

TEST_F(Damaged, BitFlipsFailOrGiveTheRightContent) {
    for (const char* name : {"bcj2.7z", "lzma2.7z"}) {
        const auto good = archive(name);
        MemorySink reference;
        ASSERT_TRUE(extract_memory(good, reference).has_value());
        for (std::size_t i = 0; i < good.size(); ++i) {
            auto bad = good;
            bad[i] ^= static_cast<std::uint8_t>(1u << (i % 8));
            MemorySink sink;
            const auto r = extract_memory(bad, sink);
            if (i == 7) continue;  // minor format version: not covered by any CRC
            if (r.has_value()) {
                // Only bits the decoders never depend on may flip unnoticed.
                EXPECT_EQ(sink.files, reference.files) << name << ": flip at " << i;
            }
            if (i < 32) {
                EXPECT_FALSE(r.has_value()) << name << ": flip at " << i;
            }
        }
    }
}

struct ErrorCase {
    const char* what;
    std::function<std::vector<std::uint8_t>()> make;
    const char* error;  // expected prefix of the error text
};

void put_u64(std::vector<std::uint8_t>& a, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        a[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A raw archive: signature header, packed bytes, then a plain header.
std::vector<std::uint8_t> raw_archive(const std::vector<std::uint8_t>& packed,
                                      const std::vector<std::uint8_t>& header) {
    std::vector<std::uint8_t> a = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
    a.resize(32, 0);
    a.insert(a.end(), packed.begin(), packed.end());
    a.insert(a.end(), header.begin(), header.end());
    put_u64(a, 12, packed.size());
    put_u64(a, 20, header.size());
    fix_header_crcs(a);
    return a;
}

// 0xFF and eight little-endian bytes: the longest form of a 7z number.
std::vector<std::uint8_t> big(std::uint64_t v) {
    std::vector<std::uint8_t> out = {0xFF};
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One folder with one coder over 5 packed bytes, one file "a" of `size`.
std::vector<std::uint8_t> one_coder(const std::vector<std::uint8_t>& coder, std::uint64_t size) {
    return raw_archive(
        {0, 0, 0, 0, 0},
        cat({{0x01, 0x04, 0x06, 0x00, 0x01, 0x09, 0x05, 0x00, 0x07, 0x0B, 0x01, 0x00, 0x01},
             coder,
             {0x0C},
             big(size),
             {0x00, 0x00, 0x05, 0x01, 0x11, 0x05, 0x00, 'a', 0x00, 0x00, 0x00, 0x00, 0x00}}));
}

TEST_F(Damaged, ErrorsByTable) {
    // The archive `file` with the byte at `offset` (from the end when
    // negative) xor `mask`.
    const auto flipped = [](const char* file, std::ptrdiff_t offset, std::uint8_t mask) {
        return [=] {
            auto a = archive(file);
            a[offset < 0 ? a.size() - static_cast<std::size_t>(-offset)
                         : static_cast<std::size_t>(offset)] ^= mask;
            return a;
        };
    };
    const std::vector<std::uint8_t> lzma_4g = {0x23, 0x03, 0x01, 0x01, 0x05,
                                               0x5D, 0xFF, 0xFF, 0xFF, 0xFF};
    const ErrorCase cases[] = {
        {"empty input", [] { return std::vector<std::uint8_t>{}; }, "not a 7z archive"},
        {"bad signature",
         [&] {
             auto a = archive("copy.7z");
             a[1] = 'Z';
             return a;
         },
         "not a 7z archive (bad signature)"},
        {"major version 1",
         [&] {
             auto a = archive("copy.7z");
             a[6] = 1;
             return a;
         },
         "unsupported 7z format version 1.4"},
        {"start header CRC", flipped("copy.7z", 9, 0x01), "checksum mismatch in the start header"},
        {"next header CRC", flipped("copy.7z", -3, 0x20), "checksum mismatch in the next header"},
        // Inside the first stored file.
        {"file data", flipped("copy.7z", 40, 0x01), "checksum mismatch in 'Release/"},
        {"next header past the end",
         [&] {
             auto a = archive("copy.7z");
             put_u64(a, 12, std::uint64_t{1} << 62);
             fix_header_crcs(a, false);
             return a;
         },
         "archive is truncated"},
        {"huge pack stream count",
         [] {
             return raw_archive({}, cat({{0x01, 0x04, 0x06, 0x00}, big(std::uint64_t{1} << 50)}));
         },
         "malformed header"},
        {"pack size past the end",
         [] {
             return raw_archive({}, cat({{0x01, 0x04, 0x06, 0x00, 0x01, 0x09},
                                         big(std::uint64_t{1} << 60),
                                         {0x00, 0x00}}));
         },
         "archive is truncated"},
        {"huge folder count",
         [] {
             return raw_archive(
                 {}, cat({{0x01, 0x04, 0x07, 0x0B}, big(std::uint64_t{1} << 40), {0x00}}));
         },
         "malformed header"},
        {"huge file count",
         [] {
             return raw_archive({}, cat({{0x01, 0x05}, big(std::uint64_t{1} << 40), {0x00, 0x00}}));
         },
         "malformed header"},
        {"half a million entries",
         [] {
             // Padding makes the count plausible against the header's size.
             auto header = cat({{0x01, 0x05}, big(500000), {0x19}, big(1000000)});
             header.resize(header.size() + 1000000, 0);
             header.push_back(0x00);
             header.push_back(0x00);
             return raw_archive({}, header);
         },
         "memory limit exceeded"},
        {"name without terminator",
         [] {
             return raw_archive({}, {0x01, 0x05, 0x01, 0x11, 0x03, 0x00, 'a', 0x00, 0x00, 0x00});
         },
         "malformed header"},
        {"4 GiB dictionary, 1 TiB output",
         [&] { return one_coder(lzma_4g, std::uint64_t{1} << 40); }, "memory limit exceeded"},
        {"Deflate coder",
         [] {
             return one_coder({0x03, 0x04, 0x01, 0x08}, 5);
         },
         "unsupported compression method Deflate (040108)"},
        {"coder without a name",
         [] {
             return one_coder({0x02, 0x7E, 0x01}, 5);
         },
         "unsupported compression method 7E01"},
        {"AES coder",
         [] {
             return one_coder({0x04, 0x06, 0xF1, 0x07, 0x01}, 5);
         },
         "password required"},
        {"encrypted header", [&] { return archive(packed_with("-pSecret -mhe=on")); },
         "password required"},
    };
    for (const auto& c : cases) {
        MemorySink sink;
        const auto r = extract_memory(c.make(), sink);
        ASSERT_FALSE(r.has_value()) << c.what;
        EXPECT_TRUE(r.error().starts_with(c.error)) << c.what << ": " << r.error();
    }
}

// Archives 7zz writes with coders we do not decode: the error names the
// method, and the destination stays empty (the first entry is not left
// behind as an empty file).
TEST(UnsupportedMethods, NameTheMethodAndWriteNothing) {
    TempFolder dir;
    const fs::path tree = dir.path() / "tree";
    write_file(tree / "Release" / "a.txt", std::vector<std::uint8_t>(3000, 'a'));
    write_file(tree / "Release" / "b.exe", read_file("/bin/ls"));
    const std::pair<const char*, const char*> cases[] = {
        {"-m0=PPMd", "unsupported compression method PPMd (030401)"},
        {"-m0=BZip2", "unsupported compression method BZip2 (040202)"},
        {"-m0=Deflate", "unsupported compression method Deflate (040108)"},
        {"-m0=Deflate64", "unsupported compression method Deflate64 (040109)"},
        {"-mf=ARM64", "unsupported compression method ARM64 (0A)"},
        {"-mf=ARM", "unsupported compression method ARM (03030501)"},
        {"-mf=ARMT", "unsupported compression method ARMT (03030701)"},
        {"-mf=PPC", "unsupported compression method PPC (03030205)"},
        {"-mf=SPARC", "unsupported compression method SPARC (03030805)"},
        {"-mf=IA64", "unsupported compression method IA64 (03030401)"},
        {"-mf=RISCV", "unsupported compression method RISCV (0B)"},
        {"-mf=Delta:4", "unsupported compression method Delta (03)"},
        {"-pSecret -mhe=off", "password required: the archive is encrypted"},
        {"-pSecret -mhe=off -m0=PPMd", "password required: the archive is encrypted"},
    };
    int made = 0;
    for (const auto& [switches, error] : cases) {
        const fs::path archive = dir.path() / numbered("a", made++, ".7z");
        ASSERT_EQ(run("cd " + quote(tree) + " && 7zz a -t7z -bd -y " + switches + " " +
                      quote(archive) + " Release"),
                  0)
            << switches;
        const fs::path dest = dir.path() / numbered("dest", made);
        fs::create_directories(dest);
        const auto r = extract_to(read_file(archive), dest);
        ASSERT_FALSE(r.has_value()) << switches;
        EXPECT_EQ(r.error(), error) << switches;
        EXPECT_TRUE(fs::is_empty(dest)) << switches << " left files behind";
    }
}

// Where each pack stream of an archive with a plain header lies.
std::vector<std::pair<std::size_t, std::size_t>> pack_streams(const std::vector<std::uint8_t>& a) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t start = 32;
    for (const auto& stream : PlainArchive::load(a).streams) {
        out.emplace_back(start, stream.size());
        start += stream.size();
    }
    return out;
}

// Bytes a range coder reads only to finish: its flush at a stream's end, or
// the whole of an empty stream. 7zz refuses every change to them, and so must
// we; the data decoded before them may still come out right.
TEST(RangeCoderEnds, ChangedFinalBytesAreRefusedLike7zz) {
    TempFolder dir;
    std::vector<std::uint8_t> text;
    for (int i = 0; i < 400; ++i)
        for (const char ch : "plain text with no branch opcodes " + std::to_string(i * 7) + "\n")
            text.push_back(static_cast<std::uint8_t>(ch));
    write_file(dir.path() / "tree" / "Release" / "notes.txt", text);
    struct Case {
        const char* what;
        const char* switches;
        std::size_t stream;  // index of the pack stream
        bool from_end;       // offsets count from the stream's end
        std::size_t bytes;   // how many bytes to try
    };
    const char* bcj2 =
        "-m0=BCJ2 -m1=LZMA2:d64k -m2=LZMA:d64k:lc0:lp2 -m3=LZMA:d64k:lc0:lp2 -mb0s0:1 -mb0s1:2 "
        "-mb0s2:3";
    const Case cases[] = {
        {"LZMA flush", "-m0=LZMA:d64k", 0, true, 4},
        {"LZMA end marker", "-m0=LZMA:d64k:eos", 0, true, 6},
        {"LZMA2 flush and end byte", "-m0=LZMA2:d64k", 0, true, 5},
        {"BCJ2 empty call stream", bcj2, 1, false, 5},
        {"BCJ2 empty jump stream", bcj2, 2, false, 5},
        {"BCJ2 range coder", bcj2, 3, false, 5},
    };
    int made = 0;
    for (const Case& c : cases) {
        const fs::path archive = dir.path() / numbered("a", made++, ".7z");
        ASSERT_EQ(run("cd " + quote(dir.path() / "tree") + " && 7zz a -t7z -bd -y -mhc=off " +
                      c.switches + " " + quote(archive) + " Release"),
                  0);
        const auto good = read_file(archive);
        MemorySink reference;
        ASSERT_TRUE(extract_7z(good, reference).has_value()) << c.what;
        const auto streams = pack_streams(good);
        ASSERT_GT(streams.size(), c.stream) << c.what;
        const auto [start, size] = streams[c.stream];
        ASSERT_GE(size, c.bytes) << c.what;
        for (std::size_t k = 0; k < c.bytes; ++k) {
            const std::size_t at = c.from_end ? start + size - 1 - k : start + k;
            for (const std::uint8_t mask : {0x01, 0x80}) {
                auto bad = good;
                bad[at] ^= mask;
                const fs::path damaged = dir.path() / "damaged.7z";
                write_file(damaged, bad);
                EXPECT_NE(run("7zz t -bd " + quote(damaged)), 0)
                    << c.what << ": 7zz accepts a change at " << at;
                for (const bool threads : {true, false}) {
                    MemorySink sink;
                    ExtractOptions options;
                    options.parallel = threads;
                    const auto r = extract_7z(bad, sink, options);
                    EXPECT_FALSE(r.has_value())
                        << c.what << ": accepted a change at " << at << " (mask " << int{mask}
                        << (threads ? ", threaded)" : ")");
                }
            }
        }
    }
}

// Four LZMA2 folders, the first damaged near its end: whatever the threads
// did meanwhile, the tree left behind is the one a serial run leaves (the
// failing file and the entries after it gone, folders only they made too). Once with folder
// entries recorded, once with files alone, whose folders the sink makes.
TEST(ParallelFailure, LeavesWhatTheSerialRunLeaves) {
    TempFolder dir;
    const fs::path tree = dir.path() / "tree";
    write_file(tree / "Release" / "a.txt", words(1 << 20, 1));
    write_file(tree / "Release" / "b.txt", words(2 << 20, 2));
    write_file(tree / "Release" / "late" / "deep" / "c.txt", words(2 << 20, 3));
    write_file(tree / "Release" / "m" / "e0.txt", {});
    write_file(tree / "Release" / "z_empty.txt", {});
    write_file(tree / "Release" / "zz" / "d.txt", words(2 << 20, 4));
    fs::create_directories(tree / "Release" / "z_dir" / "inner");
    const std::pair<const char*, const char*> cases[] = {
        {"folders recorded", "Release"},
        {"files alone",
         "Release/a.txt Release/b.txt Release/late/deep/c.txt Release/m/e0.txt "
         "Release/z_empty.txt Release/zz/d.txt"},
    };
    int made = 0;
    for (const auto& [what, items] : cases) {
        const fs::path archive = dir.path() / numbered("p", made++, ".7z");
        ASSERT_EQ(
            run("cd " + quote(tree) + " && 7zz a -t7z -bd -y -ms=off -mhc=off -m0=LZMA2:d1m " +
                quote(archive) + " " + items),
            0)
            << what;
        auto bytes = read_file(archive);
        const auto streams = pack_streams(bytes);
        ASSERT_EQ(streams.size(), 4u) << what;
        bytes[streams[0].first + streams[0].second - 300] ^= 0x10;

        const fs::path serial = dir.path() / "serial";
        fs::remove_all(serial);
        fs::create_directories(serial);
        ExtractOptions one;
        one.parallel = false;
        const auto expected = extract_to(bytes, serial, one);
        ASSERT_FALSE(expected.has_value()) << what;
        ASSERT_TRUE(fs::is_directory(serial / "Release")) << what;
        ASSERT_FALSE(fs::exists(serial / "Release" / "a.txt")) << what << ": the failed file stays";
        ASSERT_FALSE(fs::exists(serial / "Release" / "b.txt")) << what;

        for (int round = 0; round < 20; ++round) {
            const fs::path dest = dir.path() / "threaded";
            fs::remove_all(dest);
            fs::create_directories(dest);
            ExtractOptions options;
            options.threads = 4;
            const auto r = extract_to(bytes, dest, options);
            ASSERT_FALSE(r.has_value()) << what;
            EXPECT_EQ(r.error(), expected.error()) << what;
            EXPECT_EQ(compare_trees(serial, dest), "") << what << ", round " << round;
        }
    }
}

TEST_F(Damaged, MemoryLimitStopsLargeWindows) {
    MemorySink sink;
    ExtractOptions options;
    options.memory_limit = 4096;
    const auto r = extract_7z(archive("lzma2.7z"), sink, options);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "memory limit exceeded");
}

// Bytes flipped in the packed (LZMA) header: whichever byte is hit, damage
// a decoder meets is charged to the header, the first byte (which starting
// the range coder reads) as much as any other; a header that decodes but
// fails its checksum says so.
TEST_F(Damaged, PackedHeaderDamageIsChargedToTheHeader) {
    const auto good = archive("bcj2.7z");
    // The next header points to the packed one: 17 06 <position> 01 09 <size>.
    std::size_t at = 32 + static_cast<std::size_t>(good[12] | good[13] << 8 | good[14] << 16);
    ASSERT_EQ(good.at(at), 0x17);
    ASSERT_EQ(good.at(at + 1), 0x06);
    at += 2;
    // A 7z number: the leading one bits of its first byte count the bytes after it.
    const auto number = [&] {
        const std::uint8_t first = good.at(at++);
        std::uint64_t value = 0;
        for (unsigned k = 0; k < 8; ++k) {
            if ((first & (0x80u >> k)) == 0)
                return static_cast<std::size_t>(
                    value | (std::uint64_t{first & ((0x80u >> k) - 1)} << (8 * k)));
            value |= std::uint64_t{good.at(at++)} << (8 * k);
        }
        return static_cast<std::size_t>(value);
    };
    const std::size_t position = number();
    ASSERT_EQ(good.at(at++), 0x01);
    ASSERT_EQ(good.at(at++), 0x09);
    const std::size_t size = number();
    ASSERT_GT(size, 5u);
    const std::size_t start = 32 + position;
    int in_header = 0;
    for (std::size_t k = 0; k < size; ++k) {
        for (const std::uint8_t mask : {0x01, 0x80}) {
            auto bad = good;
            bad[start + k] ^= mask;
            MemorySink sink;
            const auto r = extract_memory(bad, sink);
            ASSERT_FALSE(r.has_value()) << "flip at " << k;
            EXPECT_TRUE(r.error() == "corrupt compressed data in the archive header" ||
                        r.error() == "checksum mismatch in the next header")
                << "flip at " << k << ": " << r.error();
            if (k < 2) {
                EXPECT_EQ(r.error(), "corrupt compressed data in the archive header") << k;
            }
            in_header += r.error().ends_with("in the archive header");
            EXPECT_TRUE(sink.files.empty()) << k;
        }
    }
    EXPECT_GT(in_header, 0);
}

// Entry names rewritten in a plain header: "qq" becomes each hostile prefix.
TEST_F(Damaged, TraversalNamesWriteNothing) {
    TempFolder tree;
    write_file(tree.path() / "qq" / "evil.txt", {'x'});
    write_file(tree.path() / "aa.txt", {'y'});
    const fs::path path = tree.path() / "names.7z";
    ASSERT_EQ(
        run("cd " + quote(tree.path()) + " && 7zz a -bd -mhc=off -m0=Copy names.7z aa.txt qq"), 0);
    const auto original = read_file(path);
    for (const char* prefix :
         {"..", "C:", "\\\\", "/q", "q:", "q?", "q*", "q|", "<q", "q>", "\"q"}) {
        auto bytes = original;
        std::size_t hits = 0;
        for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
            if (bytes[i] == 'q' && bytes[i + 1] == 0 && bytes[i + 2] == 'q' && bytes[i + 3] == 0) {
                bytes[i] = static_cast<std::uint8_t>(prefix[0]);
                bytes[i + 2] = static_cast<std::uint8_t>(prefix[1]);
                ++hits;
            }
        }
        ASSERT_EQ(hits, 2u);
        fix_header_crcs(bytes);
        TempFolder dest;
        const fs::path inside = dest.path() / "a" / "b";
        fs::create_directories(inside);
        const auto r = extract_to(bytes, inside);
        ASSERT_FALSE(r.has_value()) << prefix;
        EXPECT_TRUE(r.error().starts_with("unsafe path in archive: '" + std::string(prefix)))
            << r.error();
        // Not even the harmless entry before it was written.
        EXPECT_TRUE(fs::is_empty(inside)) << prefix;
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dest.path()),
                                fs::recursive_directory_iterator()),
                  2)
            << prefix;
    }
}

// 7zz -snl stores a link as its target's text with the link's mode: such an
// entry would become a plain file. It is refused, named, before anything is
// written, on both paths.
TEST(SpecialEntries, LinksAreRefusedBeforeAnythingIsWritten) {
    TempFolder dir;
    const fs::path tree = dir.path() / "tree";
    write_file(tree / "Release" / "a.txt", {'a'});
    fs::create_symlink("a.txt", tree / "Release" / "b.txt");
    fs::create_symlink("/etc/passwd", tree / "Release" / "c.txt");
    const fs::path packed = dir.path() / "links.7z";
    ASSERT_EQ(run("cd " + quote(tree) + " && 7zz a -bd -snl " + quote(packed) + " Release"), 0);
    for (const bool threads : {true, false}) {
        TempFolder dest;
        ExtractOptions options;
        options.parallel = threads;
        const auto r = extract_to(read_file(packed), dest.path(), options);
        ASSERT_FALSE(r.has_value()) << threads;
        EXPECT_EQ(r.error(), "unsupported entry type in archive: 'Release/b.txt' (symbolic link)");
        EXPECT_TRUE(fs::is_empty(dest.path())) << threads;
    }
}

}  // namespace
}  // namespace quenlet::codec::test
