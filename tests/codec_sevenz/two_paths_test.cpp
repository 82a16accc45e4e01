// Damaged archives read both ways, on the calling thread alone and with
// decode threads and folders side by side: both give the same text, charge
// the damage to the file whose bytes were being decoded (the file 7zz names),
// and leave the same tree.
#include <gtest/gtest.h>

#include "archive_fixture.h"

namespace quenlet::codec::test {
namespace {

// The file a failure text names: "... in 'NAME'".
std::string named_in(const std::string& error) {
    const std::size_t open = error.find(" in '");
    if (open == std::string::npos || error.back() != '\'') return "";
    return error.substr(open + 5, error.size() - open - 6);
}

// The first file 7zz's test of the archive finds fault with, if any.
std::string named_by_7zz(const fs::path& archive) {
    const std::string out = output_of("7zz t -bd " + quote(archive));
    std::size_t first = std::string::npos;
    std::size_t skip = 0;
    for (const std::string what : {"ERROR: Data Error : ", "ERROR: CRC Failed : "}) {
        const std::size_t at = out.find(what);
        if (at < first) {
            first = at;
            skip = what.size();
        }
    }
    if (first == std::string::npos) return "";
    const std::size_t end = out.find('\n', first);
    return out.substr(first + skip, end == std::string::npos ? end : end - first - skip);
}

struct BothPaths {
    Result serial;
    Result threaded;
    std::string trees;  // "" when both paths left the same tree
};

// Extracts `bytes` serially and with threads into fresh folders under `work`.
BothPaths extract_both(const std::vector<std::uint8_t>& bytes, const fs::path& work) {
    const fs::path serial = work / "serial";
    const fs::path threaded = work / "threaded";
    fs::remove_all(serial);
    fs::remove_all(threaded);
    fs::create_directories(serial);
    fs::create_directories(threaded);
    ExtractOptions one;
    one.parallel = false;
    ExtractOptions many;
    many.threads = 4;
    BothPaths out{extract_to(bytes, serial, one), extract_to(bytes, threaded, many), ""};
    out.trees = compare_trees(serial, threaded);
    return out;
}

class TwoPaths : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempFolder>();
        // Over 1 MiB in all, so the threaded path decodes on a thread of its
        // own, in runs longer than the first file.
        write_file(tree() / "a.txt", words(300000, 1));
        write_file(tree() / "b.txt", words(1000000, 2));
        write_file(tree() / "c.txt", words(5000, 3));
        std::vector<std::uint8_t> mixed = read_file("/bin/ls");
        mixed.resize(200000, 0x90);
        write_file(tree() / "d.exe", mixed);
        write_file(tree() / "e.txt", words(150000, 4));
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static fs::path tree() { return dir_->path() / "tree"; }

    // One solid folder of the whole tree, plain header.
    static std::vector<std::uint8_t> packed(const std::string& switches) {
        const fs::path archive = dir_->path() / "solid.7z";
        fs::remove(archive);
        EXPECT_EQ(run("cd " + quote(tree()) + " && 7zz a -t7z -bd -y -mhc=off -mf=off " + switches +
                      " " + quote(archive) + " a.txt b.txt c.txt d.exe e.txt"),
                  0);
        return read_file(archive);
    }

    static std::unique_ptr<TempFolder> dir_;
};
std::unique_ptr<TempFolder> TwoPaths::dir_;

// Damage just past the first file, in one solid LZMA folder with a small
// dictionary: the runs of the threaded path begin in a.txt, those of the
// serial path (a window of the dictionary's size) mostly in b.txt.
TEST_F(TwoPaths, DamageIsChargedToTheFileBeingDecoded) {
    const auto good = packed("-m0=LZMA:d64k");
    const PlainArchive plain = PlainArchive::load(good);
    ASSERT_EQ(plain.streams.size(), 1u);
    const std::size_t packed_size = plain.streams[0].size();
    const auto a = read_file(tree() / "a.txt");
    TempFolder work;
    int tried = 0;
    // Offsets in the packed stream a little past where a.txt's data ends.
    for (const double share : {0.25, 0.26, 0.28, 0.31, 0.35}) {
        auto bad = good;
        const auto at = static_cast<std::size_t>(32 + share * static_cast<double>(packed_size));
        bad[at] ^= 0x10;
        write_file(work.path() / "bad.7z", bad);
        const std::string reference = named_by_7zz(work.path() / "bad.7z");
        if (reference.empty()) continue;  // the flip changed nothing 7zz sees
        ++tried;
        const BothPaths r = extract_both(bad, work.path());
        ASSERT_FALSE(r.serial.has_value()) << at;
        ASSERT_FALSE(r.threaded.has_value()) << at;
        EXPECT_EQ(r.threaded.error(), r.serial.error()) << at;
        EXPECT_EQ(named_in(r.serial.error()), reference) << at << ": " << r.serial.error();
        EXPECT_EQ(r.trees, "") << at;
        if (reference != "a.txt") {
            EXPECT_TRUE(read_file(work.path() / "threaded" / "a.txt") == a) << at;
        }
        EXPECT_FALSE(fs::exists(work.path() / "threaded" / reference)) << at;
    }
    EXPECT_GE(tried, 3);
}

// A byte flipped at 32 offsets over the packed data of one solid folder of
// five files, for several coders: each flip gets the same verdict on both
// paths, naming the file 7zz names, and leaves the same tree.
TEST_F(TwoPaths, ByteFlipsGiveOneVerdictOnBothPaths) {
    struct Layout {
        const char* switches;
        std::size_t stream;  // the pack stream flipped
    };
    const Layout layouts[] = {
        {"-m0=LZMA:d64k", 0},
        {"-m0=LZMA2:d1m", 0},
        {"-m0=BCJ2 -m1=LZMA2:d1m -m2=LZMA:d64k:lc0:lp2 -m3=LZMA:d64k:lc0:lp2 -mb0s0:1 -mb0s1:2 "
         "-mb0s2:3",
         0},
    };
    TempFolder work;
    for (const Layout& layout : layouts) {
        const auto good = packed(layout.switches);
        const PlainArchive plain = PlainArchive::load(good);
        std::size_t start = 32;
        for (std::size_t k = 0; k < layout.stream; ++k) start += plain.streams[k].size();
        const std::size_t size = plain.streams.at(layout.stream).size();
        int failed = 0;
        for (std::size_t k = 0; k < 32; ++k) {
            const std::size_t at = start + (k * size + size / 2) / 32;
            auto bad = good;
            bad[at] ^= static_cast<std::uint8_t>(1u << (k % 8));
            write_file(work.path() / "bad.7z", bad);
            const std::string how = std::string(layout.switches) + ", flip at " +
                                    std::to_string(at - start) + " of " + std::to_string(size);
            const BothPaths r = extract_both(bad, work.path());
            ASSERT_EQ(r.threaded.has_value(), r.serial.has_value()) << how;
            EXPECT_EQ(r.trees, "") << how;
            if (r.serial) continue;
            ++failed;
            EXPECT_EQ(r.threaded.error(), r.serial.error()) << how;
            EXPECT_EQ(named_in(r.serial.error()), named_by_7zz(work.path() / "bad.7z"))
                << how << ": " << r.serial.error();
        }
        EXPECT_GE(failed, 24) << layout.switches;
    }
}

// The folder entry `a_kept` comes before the damaged file, the file
// `A_KEPT/y.txt` after it: on a file system that tells case apart they are
// two folders, and `A_KEPT`, made by the threaded run beside the damaged
// file, goes again, as a serial run never makes it.
TEST(TwoPathsCleanUp, CaseTwinFolderMadeAfterTheFailureGoes) {
    TempFolder work;
    const fs::path in = work.path() / "in";
    fs::create_directories(in / "a_kept");
    // Large and slow to decode, so the small folder after it is written long
    // before its damage shows.
    write_file(in / "b.txt", words(3 << 20, 5));
    write_file(in / "zone00" / "y.txt", words(20000, 6));
    const fs::path packed = work.path() / "x.7z";
    ASSERT_EQ(run("cd " + quote(in) + " && 7zz a -bd -ms=off -mhc=off -m0=LZMA2:d1m " +
                  quote(packed) + " a_kept b.txt zone00/y.txt"),
              0);
    auto bytes = read_file(packed);
    rename_entry(bytes, "zone00", "A_KEPT");
    PlainArchive plain = PlainArchive::load(bytes);
    ASSERT_EQ(plain.streams.size(), 2u);
    std::vector<std::uint8_t>& b =
        plain.streams[0].size() > plain.streams[1].size() ? plain.streams[0] : plain.streams[1];
    b[b.size() - 200] ^= 0x08;
    bytes = plain.save();
    for (int round = 0; round < 3; ++round) {
        const BothPaths r = extract_both(bytes, work.path());
        ASSERT_FALSE(r.serial.has_value());
        ASSERT_FALSE(r.threaded.has_value());
        EXPECT_EQ(named_in(r.serial.error()), "b.txt") << r.serial.error();
        EXPECT_EQ(r.threaded.error(), r.serial.error());
        EXPECT_TRUE(fs::is_directory(work.path() / "serial" / "a_kept"));
        EXPECT_FALSE(fs::exists(work.path() / "serial" / "A_KEPT"));
        EXPECT_FALSE(fs::exists(work.path() / "threaded" / "A_KEPT")) << "round " << round;
        EXPECT_EQ(r.trees, "") << "round " << round;
    }
}

}  // namespace
}  // namespace quenlet::codec::test
