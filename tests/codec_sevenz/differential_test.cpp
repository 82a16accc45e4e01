// Differential tests: archives written at test time by 7zz and p7zip's 7z
// with many settings, extracted by 7zz and by our reader, compared byte for
// byte.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "archive_fixture.h"

namespace quenlet::codec::test {
namespace {

struct Setting {
    const char* name;
    const char* tool;  // "7zz" or "7z"
    const char* switches;
};

constexpr const char* kBcj2Switches7zz =
    "-m0=BCJ2 -m1=LZMA2:d64k -m2=LZMA:d64k:lc0:lp2 -m3=LZMA:d64k:lc0:lp2 -mb0s0:1 -mb0s1:2 "
    "-mb0s2:3";

// BCJ2 with its range-coder stream packed by LZMA, in one block and (as the
// second and later folders) in blocks of three files.
constexpr const char* kBcj2RangeLzma =
    "-m0=BCJ2 -m1=LZMA2:d64k -m2=LZMA:d64k:lc0:lp2 -m3=LZMA:d64k:lc0:lp2 -m4=LZMA:d64k "
    "-mb0s0:1 -mb0s1:2 -mb0s2:3 -mb0s3:4";
constexpr const char* kBcj2RangeLzmaBlocks =
    "-m0=BCJ2 -m1=LZMA2:d64k -m2=LZMA:d64k:lc0:lp2 -m3=LZMA:d64k:lc0:lp2 -m4=LZMA:d64k "
    "-mb0s0:1 -mb0s1:2 -mb0s2:3 -mb0s3:4 -ms=3f";

const Setting kSettings[] = {
    {"copy", "7zz", "-m0=Copy"},
    {"copy_plain_header", "7zz", "-m0=Copy -mhc=off"},
    {"lzma", "7zz", "-m0=LZMA:d64k"},
    {"lzma_lc0_lp4_pb4", "7zz", "-m0=LZMA:d64k:lc0:lp4:pb4"},
    {"lzma_lc8_pb0", "7zz", "-m0=LZMA:d64k:lc8:lp0:pb0"},
    {"lzma_end_marker", "7zz", "-m0=LZMA:d64k:eos"},
    {"lzma2", "7zz", "-m0=LZMA2:d64k"},
    {"lzma2_fast", "7zz", "-m0=LZMA2:d64k -mx1"},
    {"lzma2_blocks_mt2", "7zz", "-m0=LZMA2:d64k:c256k -mmt2"},
    {"lzma2_nonsolid", "7zz", "-m0=LZMA2:d64k -ms=off"},
    {"lzma2_blocks_of_3_files", "7zz", "-m0=LZMA2:d64k -ms=3f"},
    {"bcj2_blocks_of_200k", "7zz", "-mf=BCJ2 -m0=LZMA2:d64k -ms=200k"},
    {"lzma2_plain_header", "7zz", "-m0=LZMA2:d1m -mhc=off"},
    {"bcj_lzma", "7zz", "-mf=BCJ -m0=LZMA:d64k"},
    {"bcj_lzma2_nonsolid", "7zz", "-mf=BCJ -m0=LZMA2:d64k -ms=off"},
    {"bcj2", "7zz", kBcj2Switches7zz},
    {"bcj2_auto", "7zz", "-mf=BCJ2 -m0=LZMA2:d1m"},
    {"default_7zz", "7zz", ""},
    {"p7zip_default", "7z", ""},
    {"p7zip_lzma_nonsolid_plain", "7z", "-m0=LZMA:d=64k -ms=off -mhc=off"},
    {"p7zip_bcj2", "7z",
     "-m0=BCJ2 -m1=LZMA:d=64k -m2=LZMA:d=64k -m3=LZMA:d=64k -mb0:1 -mb0s1:2 -mb0s2:3"},
    {"p7zip_lzma2_mt2", "7z", "-m0=LZMA2:d=64k -mmt=2"},
    // Coders chained in any order 7zz writes them.
    {"lzma_over_lzma", "7zz", "-m0=LZMA:d=64k -m1=LZMA:d=64k"},
    {"lzma_over_lzma_nonsolid", "7zz", "-m0=LZMA:d=64k -m1=LZMA:d=64k -ms=off"},
    {"bcj_lzma_lzma2", "7zz", "-m0=BCJ -m1=LZMA:d64k -m2=LZMA2:d64k"},
    {"copy_over_lzma2", "7zz", "-m0=LZMA2:d64k -m1=Copy"},
    {"bcj2_range_coder_lzma", "7zz", kBcj2RangeLzma},
    {"bcj2_range_coder_lzma_blocks", "7zz", kBcj2RangeLzmaBlocks},
    {"bcj2_stored_inputs", "7zz", "-m0=BCJ2 -mf=off"},
};

class Differential : public ::testing::TestWithParam<Setting> {
  protected:
    static void SetUpTestSuite() {
        tree_ = std::make_unique<TempFolder>();
        make_tree(tree_->path());
    }
    static void TearDownTestSuite() { tree_.reset(); }
    static std::unique_ptr<TempFolder> tree_;
};
std::unique_ptr<TempFolder> Differential::tree_;

// Packs the Release folder of `tree` with `pack` (a tool, its command and
// switches), then checks that both of our paths, with and without the worker
// thread, extract exactly what 7zz extracts.
void expect_same_as_7zz(const fs::path& tree, const std::string& pack) {
    TempFolder work;
    const fs::path archive = work.path() / "a.7z";
    ASSERT_EQ(run("cd " + quote(tree) + " && " + pack + " " + quote(archive) + " Release"), 0)
        << "could not pack with: " << pack;
    ASSERT_EQ(run("7zz x -bd -y -o" + quote(work.path() / "ref") + " " + quote(archive)), 0);
    const auto bytes = read_file(archive);
    for (const bool threads : {true, false}) {
        const fs::path ours = work.path() / (threads ? "ours-mt" : "ours");
        ExtractOptions options;
        options.parallel = threads;
        const auto r = extract_to(bytes, ours, options);
        ASSERT_TRUE(r.has_value()) << (threads ? "threaded: " : "unthreaded: ") << r.error();
        EXPECT_EQ(compare_trees(work.path() / "ref", ours), "")
            << (threads ? "threaded" : "unthreaded");
    }
}

TEST_P(Differential, MatchesReferenceExtraction) {
    const Setting& s = GetParam();
    expect_same_as_7zz(tree_->path(), std::string(s.tool) + " a -t7z -bd -y " + s.switches);
}

INSTANTIATE_TEST_SUITE_P(Settings, Differential, ::testing::ValuesIn(kSettings),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Dictionary size against coder, each extracted on both paths. Windows as
// small as the dictionary only occur without the worker thread (which adds
// slack), and only data larger than the dictionary wraps them; executables
// give the long-distance matches that reach the oldest bytes of the window.
struct DictionaryCase {
    const char* dictionary;
    const char* coder;
};

class Dictionaries : public ::testing::TestWithParam<DictionaryCase> {
  protected:
    static void SetUpTestSuite() {
        tree_ = std::make_unique<TempFolder>();
        make_tree(tree_->path());
        write_file(tree_->path() / "Release" / "shell.exe", read_file("/bin/bash"));
    }
    static void TearDownTestSuite() { tree_.reset(); }
    static std::unique_ptr<TempFolder> tree_;
};
std::unique_ptr<TempFolder> Dictionaries::tree_;

TEST_P(Dictionaries, MatchReferenceOnBothPaths) {
    const DictionaryCase& c = GetParam();
    expect_same_as_7zz(tree_->path(),
                       std::string("7zz a -t7z -bd -y -m0=") + c.coder + ":d=" + c.dictionary);
}

const DictionaryCase kDictionaryCases[] = {
    {"4k", "LZMA"},  {"4k", "LZMA2"},  {"16k", "LZMA"}, {"16k", "LZMA2"},
    {"64k", "LZMA"}, {"64k", "LZMA2"}, {"1m", "LZMA"},  {"1m", "LZMA2"},
};

INSTANTIATE_TEST_SUITE_P(Settings, Dictionaries, ::testing::ValuesIn(kDictionaryCases),
                         [](const auto& param_info) {
                             return std::string(param_info.param.coder) + "_" +
                                    param_info.param.dictionary;
                         });

// Repeats of every short period, in runs whose lengths fall on both sides of
// each step a match copy may take, so that the nearest sources (down to the
// byte before) are copied over every length.
TEST(Extract, ShortPeriodRunsOfEveryLength) {
    TempFolder tree;
    std::vector<std::uint8_t> bytes;
    std::uint32_t seed = 5;
    auto noise = [&seed](std::size_t n, std::vector<std::uint8_t>& out) {
        for (std::size_t i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            out.push_back(static_cast<std::uint8_t>(seed >> 24));
        }
    };
    for (std::size_t period = 1; period <= 20; ++period) {
        for (const std::size_t length : {2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 23, 24, 25, 31, 32, 33,
                                         40, 47, 48, 49, 100, 273, 274, 1000}) {
            noise(12, bytes);
            const std::size_t start = bytes.size();
            noise(period, bytes);
            for (std::size_t i = 0; i < length; ++i) bytes.push_back(bytes[start + i]);
        }
    }
    write_file(tree.path() / "Release" / "runs.bin", bytes);
    for (const char* coder : {"LZMA:d64k", "LZMA2:d64k"})
        expect_same_as_7zz(tree.path(), std::string("7zz a -t7z -bd -y -m0=") + coder);
}

TEST(PackScript, GivesTwoSolidBlocksThatWeExtract) {
    TempFolder tree;
    make_tree(tree.path());
    TempFolder work;
    const fs::path archive = work.path() / "payload.7z";
    ASSERT_EQ(run("bash " + quote(fs::path(QUENLET_SOURCE_DIR) / "tools/pack-payload.sh") + " " +
                  quote(tree.path()) + " " + quote(archive)),
              0);
    const fs::path listing = work.path() / "listing.txt";
    ASSERT_EQ(std::system(("7zz l -slt " + quote(archive) + " > " + quote(listing)).c_str()), 0);
    const auto text = read_file(listing);
    const std::string slt(text.begin(), text.end());
    EXPECT_NE(slt.find("Blocks = 2"), std::string::npos) << slt;
    EXPECT_NE(slt.find("BCJ2 LZMA2:"), std::string::npos) << slt;
    // 7zz shrinks dictionaries to the data, so only the literal settings are fixed.
    EXPECT_NE(slt.find(":lc0:lp2 LZMA:"), std::string::npos) << slt;
    EXPECT_NE(slt.find("Method = LZMA2:"), std::string::npos) << slt;
    const auto r = extract_to(read_file(archive), work.path() / "ours");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(compare_trees(tree.path(), work.path() / "ours"), "");
}

// A solid block big enough for the worker thread, damaged in its middle: the
// failure must end the extraction cleanly, with the worker stopped. Split
// into blocks, the damaged one fails among good ones decoded at once, and
// the failure is the one the serial run reports.
TEST(Extract, DamageInThreadedBlockEndsCleanly) {
    TempFolder tree;
    make_tree(tree.path());
    for (const char* blocks : {"", "-ms=300k"}) {
        TempFolder work;
        const fs::path archive = work.path() / "a.7z";
        ASSERT_EQ(run("cd " + quote(tree.path()) + " && 7zz a -bd -mhc=off -m0=LZMA2:d1m " +
                      blocks + " " + quote(archive) + " Release"),
                  0);
        const auto good = read_file(archive);
        MemorySink reference;
        ASSERT_TRUE(extract_7z(good, reference).has_value());
        for (const std::size_t at : {std::size_t{100}, good.size() / 4, good.size() / 2}) {
            auto bad = good;
            bad[at] ^= 0x40;
            MemorySink serial;
            ExtractOptions one;
            one.parallel = false;
            const auto expected = extract_7z(bad, serial, one);
            MemorySink sink;
            ExtractOptions many;
            many.threads = 4;
            const auto r = extract_7z(bad, sink, many);
            if (r.has_value()) {
                EXPECT_EQ(sink.files, reference.files) << "flip at " << at;
            } else {
                EXPECT_TRUE(r.error().starts_with("corrupt compressed data in 'Release/") ||
                            r.error().starts_with("checksum mismatch in 'Release/"))
                    << r.error();
            }
            EXPECT_EQ(r.has_value(), expected.has_value()) << blocks << " flip at " << at;
            if (!r && !expected) {
                EXPECT_EQ(r.error(), expected.error()) << blocks;
            }
        }
    }
}

// Names that differ only in non-ASCII case are one file on Windows: with such
// a pair in different folders, no two folders may be written at once.
TEST(Extract, CaseTwinsInDifferentFoldersAreWrittenOneAfterTheOther) {
    TempFolder tree;
    for (int i = 0; i < 8; ++i) {
        // Appended rather than "d" + to_string(i), which g++ 12 at -O3
        // misreports as an overlapping copy.
        fs::path sub = tree.path() / "Release" / "d";
        sub += std::to_string(i);
        std::vector<std::uint8_t> data(200000);
        for (std::size_t k = 0; k < data.size(); ++k)
            data[k] = static_cast<std::uint8_t>((k * 2654435761u + i) >> 13);
        write_file(sub / "\xc3\x84.txt", data);  // Ä
        data[0] ^= 1;
        write_file(sub / "\xc3\xa4.txt", data);  // ä
    }
    TempFolder work;
    const fs::path archive = work.path() / "a.7z";
    ASSERT_EQ(run("cd " + quote(tree.path()) + " && 7zz a -bd -ms=off -mx1 " + quote(archive) +
                  " Release"),
              0);
    MemorySink sink;
    std::mutex mutex;
    std::set<std::thread::id> threads;  // that opened files
    sink.on_open = [&](std::string_view) -> Result {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        return {};
    };
    ExtractOptions options;
    options.threads = 4;
    const auto r = extract_7z(read_file(archive), sink, options);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(sink.files.size(), 16u);
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(Extract, ReplacesLongerExistingFileWithoutTail) {
    TempFolder tree;
    write_file(tree.path() / "Release" / "a.txt", {'n', 'e', 'w'});
    TempFolder work;
    const fs::path archive = work.path() / "a.7z";
    ASSERT_EQ(run("cd " + quote(tree.path()) + " && 7zz a -bd " + quote(archive) + " Release"), 0);
    const fs::path dest = work.path() / "dest";
    write_file(dest / "Release" / "a.txt", std::vector<std::uint8_t>(5000, 'x'));
    const auto r = extract_to(read_file(archive), dest);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(read_file(dest / "Release" / "a.txt"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
}

TEST(Extract, SinkFailureCarriesThePath) {
    TempFolder tree;
    write_file(tree.path() / "Release" / "a.txt", {'x'});
    TempFolder work;
    const fs::path archive = work.path() / "a.7z";
    ASSERT_EQ(run("cd " + quote(tree.path()) + " && 7zz a -bd " + quote(archive) + " Release"), 0);
    const fs::path dest = work.path() / "dest";
    write_file(dest / "Release", {'f'});  // a file where the folder should go
    const auto r = extract_to(read_file(archive), dest);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find((dest / "Release").string()), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("os error"), std::string::npos) << r.error();
}

// A BCJ stream shorter than one E8/E9 instruction (5 bytes) holds nothing to
// convert: it is passed through, as 7zz does, on both paths and whatever
// coder lies under the filter.
TEST(Extract, BcjStreamShorterThanAnInstruction) {
    for (const char* coder : {"LZMA", "LZMA2", "Copy"}) {
        for (std::size_t size = 1; size <= 4; ++size) {
            TempFolder work;
            // Taken from an array rather than filled in a loop, which g++ 12
            // at -O3 misreads as a write past the vector.
            static constexpr std::uint8_t kBytes[] = {0xE8, 0xE9, 0xEA, 0xEB};
            const std::vector<std::uint8_t> data(kBytes, kBytes + size);
            write_file(work.path() / "in" / "one.exe", data);
            const fs::path archive = work.path() / "x.7z";
            ASSERT_EQ(run("cd " + quote(work.path() / "in") + " && 7zz a -bd -mf=BCJ -m0=" + coder +
                          " " + quote(archive) + " one.exe"),
                      0);
            for (const bool threads : {true, false}) {
                const fs::path dest = work.path() / (threads ? "mt" : "st");
                ExtractOptions options;
                options.parallel = threads;
                const auto r = extract_to(read_file(archive), dest, options);
                ASSERT_TRUE(r.has_value()) << coder << " size " << size << ": " << r.error();
                EXPECT_EQ(read_file(dest / "one.exe"), data) << coder << " size " << size;
            }
        }
    }
}

// A failed threaded run leaves the destination as a serial run leaves it,
// also where it held files and folders before: what entries past the failure
// would have replaced stays as it was. `a.bin` is damaged, `zdir/big.bin`
// comes after it (and would be decoded at the same time).
TEST(Extract, FailedRunKeepsWhatTheDestinationHeld) {
    TempFolder work;
    std::vector<std::uint8_t> a(1 << 20), big(6 << 20);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i * 7 >> 3);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 13 >> 5);
    write_file(work.path() / "in" / "a.bin", a);
    write_file(work.path() / "in" / "zdir" / "big.bin", big);
    const fs::path packed = work.path() / "x.7z";
    ASSERT_EQ(run("cd " + quote(work.path() / "in") + " && 7zz a -bd -m0=Copy -ms=off -mhc=off " +
                  quote(packed) + " a.bin zdir/big.bin"),
              0);
    PlainArchive archive = PlainArchive::load(read_file(packed));
    ASSERT_EQ(archive.streams.size(), 2u);
    ASSERT_EQ(archive.streams[0].size(), a.size()) << "a.bin is not the first stream";
    archive.streams[0][a.size() - 10] ^= 0x04;
    const auto bad = archive.save();
    const std::vector<std::uint8_t> old_content = {'o', 'l', 'd'};
    struct Held {
        const char* what;
        bool file;  // zdir/big.bin, else an empty zdir/
    };
    for (const Held held : {Held{"an older big.bin", true}, Held{"an empty zdir", false}}) {
        for (int round = 0; round < 3; ++round) {
            for (const bool threads : {true, false}) {
                TempFolder dest;
                if (held.file)
                    write_file(dest.path() / "zdir" / "big.bin", old_content);
                else
                    fs::create_directories(dest.path() / "zdir");
                ExtractOptions options;
                options.parallel = threads;
                options.threads = 4;
                const auto r = extract_to(bad, dest.path(), options);
                const std::string how = std::string(held.what) + (threads ? ", threaded" : "");
                ASSERT_FALSE(r.has_value()) << how;
                EXPECT_EQ(r.error(), "checksum mismatch in 'a.bin'") << how;
                ASSERT_TRUE(fs::is_directory(dest.path() / "zdir")) << how;
                if (held.file) {
                    EXPECT_EQ(read_file(dest.path() / "zdir" / "big.bin"), old_content) << how;
                } else {
                    EXPECT_TRUE(fs::is_empty(dest.path() / "zdir")) << how;
                }
            }
        }
    }
}

// Which folder decodes its main stream on a thread of its own, and when: a
// folder at least twice the size of all the others together sets the wall
// time, so it gets one at once; folders closer in size share the cores
// without one, and only the last one left alone gets one, mid-stream. Never
// do more folders decode on threads of their own than there are cores.
TEST(Extract, DecodeThreadsGoWhereTheyShortenTheRun) {
    TempFolder work;
    std::vector<std::uint8_t> big;
    for (std::uint64_t i = 0; big.size() < (8u << 20); ++i)
        for (const char ch : "line " + std::to_string(i * 7919 % 100003) + " of the log\n")
            big.push_back(static_cast<std::uint8_t>(ch));
    const std::vector<std::uint8_t> mid(big.begin() + (3 << 20), big.end());
    write_file(work.path() / "in" / "big.log", big);
    write_file(work.path() / "in" / "mid.log", mid);
    write_file(work.path() / "in" / "small.txt", std::vector<std::uint8_t>(3000, 'x'));
    struct Case {
        const char* files;
        unsigned threads;
        std::uint64_t at_open, mid_stream;
    } const cases[] = {
        {"big.log small.txt", 2, 1, 0},
        {"big.log small.txt", 3, 1, 0},
        {"big.log mid.log", 2, 0, 1},
        {"big.log mid.log", 3, 0, 1},
        {"big.log mid.log small.txt", 2, 0, 1},
    };
    // One archive per set of files, packed fast: the choice goes by the
    // folders' unpacked sizes.
    fs::path archive;
    for (const Case& c : cases) {
        archive = work.path() / (std::string(c.files) + ".7z");
        if (!fs::exists(archive)) {
            ASSERT_EQ(run("cd " + quote(work.path() / "in") +
                          " && 7zz a -bd -mx1 -m0=LZMA2:d1m -ms=off " + quote(archive) + " " +
                          c.files),
                      0);
        }
        const std::string how = std::string(c.files) + ", " + std::to_string(c.threads) + " threads";
        std::atomic<std::uint64_t> at_open{0}, mid_stream{0};
        MemorySink sink;
        ExtractOptions options;
        options.threads = c.threads;
        options.decode_thread_started = [&](bool later) { ++(later ? mid_stream : at_open); };
        ASSERT_TRUE(extract_7z(read_file(archive), sink, options).has_value()) << how;
        EXPECT_EQ(sink.files["big.log"], big) << how;
        EXPECT_EQ(at_open.load(), c.at_open) << how;
        EXPECT_EQ(mid_stream.load(), c.mid_stream) << how;
    }
    // The serial path never starts one.
    bool started = false;
    MemorySink sink;
    ExtractOptions serial;
    serial.parallel = false;
    serial.decode_thread_started = [&](bool) { started = true; };
    ASSERT_TRUE(extract_7z(read_file(archive), sink, serial).has_value());
    EXPECT_FALSE(started);
}

}  // namespace
}  // namespace quenlet::codec::test
