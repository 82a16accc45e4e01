// Archives 7zz writes, then changed as a damaged or hostile archive would
// be: bytes left after a stream's end, an LZMA2 stream without its end byte,
// matches reaching past the declared dictionary. 7zz's own verdict (7zz t) is
// taken first for every row; both of our paths must give the same one.
// Folders that need more memory than allowed are refused before anything is
// written.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "archive_fixture.h"
#include "codec/sevenz/sevenz_archive.h"

namespace quenlet::codec::test {
namespace {

std::vector<std::uint8_t> random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(gen());
    return out;
}

// `block` written `times` over: every match the encoder finds lies exactly
// one block back. Over 1 MiB in all, so the threaded path decodes it on its
// worker thread.
std::vector<std::uint8_t> repeated(std::size_t block, std::size_t times, unsigned seed) {
    const auto one = random_bytes(block, seed);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), one.begin(), one.end());
    return out;
}

class StreamEnds : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempFolder>();
        std::vector<std::uint8_t> text;
        for (int i = 0; i < 3000; ++i)
            for (const char ch : "words and numbers " + std::to_string(i * 31 % 977) + "\n")
                text.push_back(static_cast<std::uint8_t>(ch));
        write_file(tree("text") / "Release" / "notes.txt", text);
        write_file(tree("code") / "Release" / "tool.exe", read_file("/bin/ls"));
        write_file(tree("far") / "Release" / "far.bin", repeated(300000, 4, 1));
        write_file(tree("near") / "Release" / "near.bin", repeated(4100, 256, 2));
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static fs::path tree(const std::string& name) { return dir_->path() / "trees" / name; }

    static PlainArchive packed(const std::string& from, const std::string& switches) {
        const fs::path archive = dir_->path() / "packed.7z";
        fs::remove(archive);
        EXPECT_EQ(run("cd " + quote(tree(from)) + " && 7zz a -t7z -bd -y -mhc=off -mf=off " +
                      switches + " " + quote(archive) + " Release"),
                  0)
            << switches;
        return PlainArchive::load(read_file(archive));
    }

    static std::unique_ptr<TempFolder> dir_;
};
std::unique_ptr<TempFolder> StreamEnds::dir_;

struct Row {
    const char* what;
    const char* tree;
    const char* switches;
    std::function<void(PlainArchive&)> change;
    bool accepted;  // 7zz's verdict, checked in the test
    // Damage the header already shows is refused with this text before
    // anything is written; other refusals come from a decoder.
    const char* from_header = nullptr;
};

void add_byte(PlainArchive& a, std::size_t stream, std::uint8_t byte) {
    a.streams.at(stream).push_back(byte);
}

const std::vector<std::uint8_t> kLzma1m = {0x5D, 0x00, 0x00, 0x10, 0x00};
const std::vector<std::uint8_t> kLzma64k = {0x5D, 0x00, 0x00, 0x01, 0x00};
// Coder record: flags (one-byte id, properties), id 21, one property byte.
const std::vector<std::uint8_t> kLzma2_1m = {0x21, 0x21, 0x01, 16};
const std::vector<std::uint8_t> kLzma2_64k = {0x21, 0x21, 0x01, 8};

std::function<void(PlainArchive&)> declare(std::vector<std::uint8_t> from,
                                           std::vector<std::uint8_t> to) {
    return [from, to](PlainArchive& a) { a.patch_header(from, to); };
}

TEST_F(StreamEnds, DamagedStreamsGetTheVerdictOf7zzOnBothPaths) {
    const Row rows[] = {
        {"LZMA, a byte after the data", "text", "-m0=LZMA:d64k", [](auto& a) { add_byte(a, 0, 0); },
         false},
        {"LZMA, a byte after the end marker", "text", "-m0=LZMA:d64k:eos",
         [](auto& a) { add_byte(a, 0, 0); }, false},
        {"LZMA2, a byte after the end byte", "text", "-m0=LZMA2:d64k",
         [](auto& a) { add_byte(a, 0, 0); }, false},
        {"LZMA2 without its end byte", "text", "-m0=LZMA2:d64k",
         [](auto& a) { a.streams[0].pop_back(); }, true},
        {"LZMA2, end byte replaced by a chunk start", "text", "-m0=LZMA2:d64k",
         [](auto& a) { a.streams[0].back() = 1; }, false},
        {"LZMA2 without its last two bytes", "text", "-m0=LZMA2:d64k",
         [](auto& a) {
             a.streams[0].pop_back();
             a.streams[0].pop_back();
         },
         false},
        {"Copy, a byte after the data", "text", "-m0=Copy", [](auto& a) { add_byte(a, 0, 0); },
         false, "malformed header: stored stream of "},
        {"Copy, a byte short", "text", "-m0=Copy", [](auto& a) { a.streams[0].pop_back(); }, false,
         "malformed header: stored stream of "},
        {"BCJ2 main input, a byte left over", "code", "-m0=BCJ2",
         [](auto& a) { add_byte(a, 0, 0x33); }, false},
        {"BCJ2 call input, a byte left over", "code", "-m0=BCJ2",
         [](auto& a) { add_byte(a, 1, 0x33); }, false},
        {"BCJ2 jump input, a byte left over", "code", "-m0=BCJ2",
         [](auto& a) { add_byte(a, 2, 0x33); }, false},
        {"BCJ2 range coder, a byte left over", "code", "-m0=BCJ2",
         [](auto& a) { add_byte(a, 3, 0); }, false},
        {"LZMA over LZMA, inner stream cut short", "text", "-m0=LZMA:d64k -m1=LZMA:d64k",
         [](auto& a) { a.streams[0].resize(a.streams[0].size() / 2); }, false},
        {"LZMA, match 300,000 back, 64 KiB dictionary", "far", "-m0=LZMA:d=1m",
         declare(kLzma1m, kLzma64k), false},
        {"LZMA2, match 300,000 back, 64 KiB dictionary", "far", "-m0=LZMA2:d=1m",
         declare(kLzma2_1m, kLzma2_64k), false},
        {"LZMA, match 4,100 back, 4 KiB dictionary", "near", "-m0=LZMA:d=64k",
         declare(kLzma64k, {0x5D, 0x00, 0x10, 0x00, 0x00}), false},
        {"LZMA, match 4,100 back, 1 KiB dictionary (taken as 4 KiB)", "near", "-m0=LZMA:d=64k",
         declare(kLzma64k, {0x5D, 0x00, 0x04, 0x00, 0x00}), false},
        {"LZMA, match 4,100 back, 4,099-byte dictionary", "near", "-m0=LZMA:d=64k",
         declare(kLzma64k, {0x5D, 0x03, 0x10, 0x00, 0x00}), false},
        {"LZMA, match 4,100 back, 4,100-byte dictionary", "near", "-m0=LZMA:d=64k",
         declare(kLzma64k, {0x5D, 0x04, 0x10, 0x00, 0x00}), true},
        {"LZMA2, match 4,100 back, 4 KiB dictionary", "near", "-m0=LZMA2:d=64k",
         declare(kLzma2_64k, {0x21, 0x21, 0x01, 0}), false},
    };
    for (const Row& row : rows) {
        PlainArchive archive = packed(row.tree, row.switches);
        row.change(archive);
        const auto bytes = archive.save();
        TempFolder work;
        const fs::path file = work.path() / "changed.7z";
        write_file(file, bytes);
        const bool reference =
            run("7zz x -bd -y -o" + quote(work.path() / "ref") + " " + quote(file)) == 0;
        ASSERT_EQ(reference, row.accepted) << row.what << ": 7zz's verdict is not the row's";
        for (const bool threads : {true, false}) {
            const char* path = threads ? "threaded" : "unthreaded";
            const fs::path dest = work.path() / path;
            ExtractOptions options;
            options.parallel = threads;
            const auto r = extract_to(bytes, dest, options);
            EXPECT_EQ(r.has_value(), row.accepted)
                << row.what << " (" << path << "): " << (r ? "accepted" : r.error());
            if (r) {
                EXPECT_EQ(compare_trees(work.path() / "ref", dest), "") << row.what << " " << path;
            } else if (row.from_header != nullptr) {
                EXPECT_TRUE(r.error().starts_with(row.from_header))
                    << row.what << " (" << path << "): " << r.error();
                EXPECT_TRUE(!fs::exists(dest) || fs::is_empty(dest))
                    << row.what << " (" << path << "): wrote before refusing";
            } else {
                EXPECT_TRUE(r.error().starts_with("corrupt compressed data in 'Release/"))
                    << row.what << " (" << path << "): " << r.error();
            }
        }
    }
}

// LZMA2 chunks put together in orders of our own, each row with 7zz's
// verdict. An LZMA chunk may reset the state or set new properties, or
// continue; a stream starts with a dictionary reset, and after an
// uncompressed chunk that resets the dictionary the next LZMA chunk must set
// its properties. Every LZMA chunk carries the same independently coded text
// (lc0 lp0 pb0, so no context reaches across chunks), which decodes the same
// after any chunks once the state is reset.
TEST_F(StreamEnds, Lzma2ChunkOrderGetsTheVerdictOf7zz) {
    const auto text = words(5000, 9);
    write_file(tree("chunk") / "Release" / "t.txt", text);
    const auto coded = packed("chunk", "-m0=LZMA2:lc=0:lp=0:pb=0").streams.at(0);
    // One chunk with every reset and the properties byte 0, then the end byte.
    ASSERT_GE(coded.size(), 7u);
    ASSERT_EQ(coded[0] & 0xE0, 0xE0);
    ASSERT_EQ(coded[5], 0x00);
    const std::size_t body_size = ((std::size_t{coded[3]} << 8) | coded[4]) + 1;
    ASSERT_EQ(coded.size(), 6 + body_size + 1);
    ASSERT_EQ(((std::size_t{coded[0]} & 0x1F) << 16 | std::size_t{coded[1]} << 8 | coded[2]) + 1,
              text.size());
    const std::vector<std::uint8_t> body(coded.begin() + 6, coded.end() - 1);
    const std::vector<std::uint8_t> stored(100, 's');

    // `controls`: the chunks' control bytes, "E0 01 A0"; the stream and the
    // bytes it stands for.
    const auto make = [&](const std::string& controls) {
        std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> out;
        auto& [stream, plain] = out;
        for (std::size_t at = 0; at < controls.size(); at += 3) {
            const auto control =
                static_cast<std::uint8_t>(std::stoul(controls.substr(at, 2), nullptr, 16));
            if (control >= 0x80) {
                const std::size_t u = text.size() - 1, p = body.size() - 1;
                stream.insert(stream.end(),
                              {static_cast<std::uint8_t>(control | (u >> 16)),
                               static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u),
                               static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)});
                if (control >= 0xC0) stream.push_back(0x00);
                stream.insert(stream.end(), body.begin(), body.end());
                plain.insert(plain.end(), text.begin(), text.end());
            } else {
                const std::size_t u = stored.size() - 1;
                stream.insert(stream.end(), {control, static_cast<std::uint8_t>(u >> 8),
                                             static_cast<std::uint8_t>(u)});
                stream.insert(stream.end(), stored.begin(), stored.end());
                plain.insert(plain.end(), stored.begin(), stored.end());
            }
        }
        stream.push_back(0x00);
        return out;
    };
    const std::pair<const char*, bool> rows[] = {
        {"E0", true},        {"E0 E0", true},        {"E0 C0", true},       {"E0 A0", true},
        {"E0 01", true},     {"E0 01 A0", false},    {"E0 01 80", false},   {"E0 01 C0", true},
        {"E0 01 E0", true},  {"E0 01 02 A0", false}, {"E0 01 02 C0", true}, {"E0 02 A0", true},
        {"E0 02 C0", true},  {"01 02", true},        {"01 A0", false},      {"01 C0", true},
        {"01 01 A0", false}, {"02", false},          {"A0", false},         {"C0", false},
        {"80", false},       {"E0 03", false},
    };
    int made = 0;
    for (const auto& [controls, accepted] : rows) {
        const auto [stream, plain] = make(controls);
        const std::string name = "row" + std::to_string(made++);
        write_file(tree(name) / "Release" / "t.txt", plain);
        PlainArchive archive = packed(name, "-m0=LZMA2");
        ASSERT_EQ(archive.streams.size(), 1u) << controls;
        archive.streams[0] = stream;
        const auto bytes = archive.save();
        TempFolder work;
        const fs::path file = work.path() / "chunks.7z";
        write_file(file, bytes);
        EXPECT_EQ(run("7zz t -bd " + quote(file)) == 0, accepted)
            << controls << ": 7zz's verdict is not the row's";
        for (const bool threads : {true, false}) {
            const fs::path dest = work.path() / (threads ? "threaded" : "serial");
            ExtractOptions options;
            options.parallel = threads;
            const auto r = extract_to(bytes, dest, options);
            EXPECT_EQ(r.has_value(), accepted)
                << controls << (threads ? " threaded: " : ": ") << (r ? "accepted" : r.error());
            if (r) {
                EXPECT_EQ(read_file(dest / "Release" / "t.txt"), plain) << controls;
            } else {
                EXPECT_EQ(r.error(), "corrupt compressed data in 'Release/t.txt'") << controls;
            }
        }
    }
}

// Each file its own folder; the large one's window (or a stream's
// probabilities) does not fit the limit. Found from the header: not even the
// small file before it is written.
TEST_F(StreamEnds, FolderOverTheMemoryLimitIsRefusedBeforeAnythingIsWritten) {
    write_file(tree("two") / "Release" / "a.txt",
               read_file(tree("text") / "Release" / "notes.txt"));
    write_file(tree("two") / "Release" / "b.bin", repeated(1 << 16, 48, 3));
    struct Case {
        const char* switches;
        std::uint64_t limit;
        bool accepted;
    };
    const Case cases[] = {
        {"-m0=LZMA2:d=4m -ms=off", std::uint64_t{2} << 20, false},
        {"-m0=LZMA:d=4m -ms=off", std::uint64_t{2} << 20, false},
        {"-m0=LZMA2:d=4m -ms=off", std::uint64_t{16} << 20, true},
        // Small windows, but lc8 lp4 ask for 6 MiB of probabilities per stream.
        {"-m0=LZMA:d=64k:lc8:lp4 -ms=off", std::uint64_t{4} << 20, false},
        {"-m0=LZMA:d=64k:lc8:lp4 -ms=off", std::uint64_t{16} << 20, true},
    };
    for (const Case& c : cases) {
        const auto bytes = packed("two", c.switches).save();
        for (const bool threads : {true, false}) {
            TempFolder dest;
            ExtractOptions options;
            options.parallel = threads;
            options.memory_limit = c.limit;
            const auto r = extract_to(bytes, dest.path(), options);
            EXPECT_EQ(r.has_value(), c.accepted) << c.switches << (threads ? " threaded" : "");
            if (!r) {
                EXPECT_EQ(r.error(), "memory limit exceeded") << c.switches;
                EXPECT_TRUE(fs::is_empty(dest.path()))
                    << c.switches << (threads ? " threaded" : "") << ": wrote before refusing";
            }
        }
    }
}

// One rule on both paths: a limit the serial path extracts under is not
// refused by the threaded one for the decode thread's extra room, which it
// only takes where the limit leaves space for it.
TEST_F(StreamEnds, MemoryLimitIsTheSameOnBothPaths) {
    for (int i = 0; i < 4; ++i)
        write_file(tree("four") / "Release" / ("part" + std::to_string(i) + ".bin"),
                   repeated(70000, 20, 10 + i));
    const auto bytes = packed("four", "-m0=LZMA2:d=1m -ms=off").save();
    for (const std::uint64_t limit : {std::uint64_t{9} << 17, std::uint64_t{3} << 19,
                                      std::uint64_t{2} << 20, std::uint64_t{5} << 20}) {
        for (const bool threads : {true, false}) {
            TempFolder dest;
            ExtractOptions options;
            options.parallel = threads;
            options.memory_limit = limit;
            const auto r = extract_to(bytes, dest.path(), options);
            EXPECT_TRUE(r.has_value()) << limit << (threads ? " threaded: " : ": ") << r.error();
            EXPECT_EQ(compare_trees(tree("four"), dest.path()), "") << limit;
        }
    }
}

// A folder's plan is the memory it is opened in: a run without a decode
// thread fits exactly what the plan asked for and not a byte less, a run
// that may take one gives up the thread's room rather than fail at that
// limit, and opening charges exactly the plan.
TEST_F(StreamEnds, FolderPlanIsTheMemoryItIsOpenedIn) {
    const char* layouts[] = {
        "-m0=LZMA2:d=1m",
        "-m0=LZMA:d=64k:lc8:lp4",
        "-m0=BCJ2 -m1=LZMA2:d64k -m2=LZMA:d64k:lc0:lp2 -m3=LZMA:d64k:lc0:lp2 -mb0s0:1 -mb0s1:2 "
        "-mb0s2:3",
    };
    for (const char* switches : layouts) {
        const auto bytes = packed("far", switches).save();
        MemoryBudget header{UINT64_MAX};
        const auto archive = read_7z_archive(bytes, header);
        ASSERT_TRUE(archive.has_value()) << switches << ": " << archive.error();
        const SevenZipStreams& streams = archive->streams;
        ASSERT_EQ(streams.folders.size(), 1u) << switches;
        const auto serial = plan_folder(streams, 0, false, UINT64_MAX);
        ASSERT_TRUE(serial.has_value()) << switches << ": " << serial.error().text();
        std::uint64_t nodes = 0;
        for (const auto& node : serial->nodes) nodes += node.memory;
        EXPECT_EQ(nodes, serial->memory) << switches;
        // With room to spare, the main stream (over 1 MiB) gets its thread.
        const auto roomy = plan_folder(streams, 0, true, UINT64_MAX);
        ASSERT_TRUE(roomy.has_value()) << switches;
        EXPECT_GT(roomy->memory, serial->memory) << switches;
        for (const bool thread : {false, true}) {
            const auto tight = plan_folder(streams, 0, thread, serial->memory - 1);
            ASSERT_FALSE(tight.has_value()) << switches << thread;
            EXPECT_EQ(tight.error().text(), "memory limit exceeded") << switches << thread;
            MemoryBudget budget{serial->memory};
            auto source = open_7z_folder(streams, 0, thread, budget);
            ASSERT_TRUE(source.has_value()) << switches << thread << ": " << source.error().text();
            EXPECT_EQ(budget.left, 0u) << switches << thread;
            const auto out = read_all(**source, streams.folders[0].unpacked_size());
            ASSERT_TRUE(out.has_value()) << switches << thread;
            EXPECT_EQ(*out, read_file(tree("far") / "Release" / "far.bin")) << switches << thread;
        }
    }
}

// Known coders in a layout no reader decodes (Copy with two inputs): refused
// with the methods check, before the entry is created.
TEST(CoderLayout, UnsupportedLayoutIsRefusedBeforeAnythingIsWritten) {
    std::vector<std::uint8_t> a = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
    a.resize(32, 0);
    a.insert(a.end(), {'a', 'b', 'c', 'd', 'e'});
    const std::vector<std::uint8_t> header = {
        0x01, 0x04, 0x06, 0x00, 0x02, 0x09, 0x03, 0x02, 0x00,  // two pack streams
        0x07, 0x0B, 0x01, 0x00, 0x01,                          // one folder, one coder
        0x11, 0x00, 0x02, 0x01, 0x00, 0x01,                    // Copy, 2 in, 1 out
        0x0C, 0x05, 0x00, 0x00,                                // 5 bytes out
        0x05, 0x01, 0x11, 0x05, 0x00, 'a',  0x00, 0x00, 0x00, 0x00, 0x00};
    a.insert(a.end(), header.begin(), header.end());
    for (std::size_t i = 0; i < 8; ++i) {
        a[12 + i] = static_cast<std::uint8_t>(std::uint64_t{5} >> (8 * i));
        a[20 + i] = static_cast<std::uint8_t>(std::uint64_t{header.size()} >> (8 * i));
    }
    fix_header_crcs(a);
    for (const bool threads : {true, false}) {
        MemorySink sink;
        ExtractOptions options;
        options.parallel = threads;
        const auto r = extract_7z(a, sink, options);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "unsupported compression method: unsupported coder layout");
        EXPECT_TRUE(sink.files.empty());
    }
}

}  // namespace
}  // namespace quenlet::codec::test
