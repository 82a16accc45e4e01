// Archives of many folders, decoded on several threads: the output must match
// a serial run, the failure reported must be the first in archive order, the
// memory cap must hold folders back. The archives are built here (stored
// folders), so this also runs under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/sevenz/sevenz.h"
#include "codec_sevenz/header_crcs.h"
#include "test_support/memory_sink.h"

namespace quenlet::codec {
namespace {

struct Entry {
    std::string name;
    bool directory = false;
    std::vector<std::uint8_t> data;  // empty: an empty file (or a folder)
};

// One solid block of stored files per inner vector; folders and empty files
// go in between, as 7z places them in the entry list.
struct Layout {
    std::vector<std::vector<Entry>> folders;
    std::vector<Entry> loose;
};

void put_number(std::vector<std::uint8_t>& out, std::uint64_t v) {
    std::uint8_t first = 0, mask = 0x80;
    int extra = 0;
    for (; extra < 8; ++extra) {
        if (v < (std::uint64_t{1} << (7 * (extra + 1)))) {
            first |= static_cast<std::uint8_t>(v >> (8 * extra));
            break;
        }
        first |= mask;
        mask >>= 1;
    }
    out.push_back(first);
    for (int i = 0; i < extra; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_bits(std::vector<std::uint8_t>& out, const std::vector<bool>& bits) {
    std::vector<std::uint8_t> bytes((bits.size() + 7) / 8);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    put_number(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A 7z archive with a plain header; loose entries come first in the list.
// Returns it with the offset of each folder's data.
std::vector<std::uint8_t> build_archive(const Layout& layout, std::vector<std::size_t>* offsets) {
    std::vector<std::uint8_t> a = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
    a.resize(32);
    std::vector<const Entry*> entries;
    for (const auto& e : layout.loose) entries.push_back(&e);
    for (const auto& folder : layout.folders) {
        if (offsets) offsets->push_back(a.size());
        for (const auto& e : folder) {
            a.insert(a.end(), e.data.begin(), e.data.end());
            entries.push_back(&e);
        }
    }
    const std::size_t packed_end = a.size();

    std::vector<std::uint8_t> h = {0x01, 0x04, 0x06};
    put_number(h, 0);
    put_number(h, layout.folders.size());
    h.push_back(0x09);
    for (const auto& folder : layout.folders) {
        std::uint64_t size = 0;
        for (const auto& e : folder) size += e.data.size();
        put_number(h, size);
    }
    h.insert(h.end(), {0x00, 0x07, 0x0B});
    put_number(h, layout.folders.size());
    h.push_back(0);
    for (std::size_t f = 0; f < layout.folders.size(); ++f) h.insert(h.end(), {0x01, 0x01, 0x00});
    h.push_back(0x0C);
    for (const auto& folder : layout.folders) {
        std::uint64_t size = 0;
        for (const auto& e : folder) size += e.data.size();
        put_number(h, size);
    }
    h.insert(h.end(), {0x00, 0x08, 0x0D});
    for (const auto& folder : layout.folders) put_number(h, folder.size());
    h.push_back(0x09);
    for (const auto& folder : layout.folders)
        for (std::size_t i = 0; i + 1 < folder.size(); ++i) put_number(h, folder[i].data.size());
    h.insert(h.end(), {0x0A, 0x01});
    for (const auto& folder : layout.folders)
        for (const auto& e : folder) {
            const std::uint32_t crc = crc32(e.data);
            for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
        }
    h.insert(h.end(), {0x00, 0x00, 0x05});
    put_number(h, entries.size());
    std::vector<bool> empty_stream, empty_file;
    for (const Entry* e : entries) {
        const bool in_folder =
            e < layout.loose.data() || e >= layout.loose.data() + layout.loose.size();
        empty_stream.push_back(!in_folder);
        if (!in_folder) empty_file.push_back(!e->directory);
    }
    if (!layout.loose.empty()) {
        std::vector<std::uint8_t> p;
        put_bits(p, empty_stream);
        h.push_back(0x0E);
        h.insert(h.end(), p.begin(), p.end());
        p.clear();
        put_bits(p, empty_file);
        h.push_back(0x0F);
        h.insert(h.end(), p.begin(), p.end());
    }
    std::vector<std::uint8_t> names = {0};
    for (const Entry* e : entries) {
        for (const char c : e->name) names.insert(names.end(), {static_cast<std::uint8_t>(c), 0});
        names.insert(names.end(), {0, 0});
    }
    h.push_back(0x11);
    put_number(h, names.size());
    h.insert(h.end(), names.begin(), names.end());
    h.insert(h.end(), {0x00, 0x00});

    const std::uint64_t offset = packed_end - 32;
    for (int i = 0; i < 8; ++i) a[12 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    for (int i = 0; i < 8; ++i) a[20 + i] = static_cast<std::uint8_t>(h.size() >> (8 * i));
    a.insert(a.end(), h.begin(), h.end());
    test::fix_header_crcs(a);
    return a;
}

std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> v(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return v;
}

// `count` folders of 1-3 files; every `big`-th folder holds a large file.
Layout make_layout(std::size_t count, std::size_t big_every, std::size_t big_size) {
    Layout l;
    l.loose.push_back({"d", true, {}});
    l.loose.push_back({"d/empty.txt", false, {}});
    l.loose.push_back({"d/sub", true, {}});
    unsigned seed = 1;
    for (std::size_t f = 0; f < count; ++f) {
        std::vector<Entry> folder;
        for (std::size_t k = 0; k <= f % 3; ++k) {
            const std::size_t size =
                big_every != 0 && f % big_every == 0 && k == 0 ? big_size : 100 + 37 * (seed % 50);
            folder.push_back({"d/f" + std::to_string(f) + "_" + std::to_string(k) + ".bin", false,
                              pattern(size, seed++)});
        }
        l.folders.push_back(std::move(folder));
    }
    return l;
}

using test_support::MemorySink;

// Makes writers wait up to `patience` for a second file to be open, so that
// folders running together (or not) show up whatever the thread timing; after
// one wait in vain nobody waits again.
void meet_a_second_file(MemorySink& sink, std::chrono::milliseconds patience) {
    auto waited_in_vain = std::make_shared<std::atomic<bool>>(false);
    sink.on_write = [&sink, patience, waited_in_vain] {
        if (!*waited_in_vain && !sink.wait_for_open_files(2, patience)) *waited_in_vain = true;
    };
}

std::map<std::string, std::vector<std::uint8_t>> expected_files(const Layout& l) {
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const auto& e : l.loose)
        if (!e.directory) out[e.name] = e.data;
    for (const auto& folder : l.folders)
        for (const auto& e : folder) out[e.name] = e.data;
    return out;
}

TEST(Folders, ConcurrentExtractionMatchesTheArchive) {
    struct Case {
        const char* name;
        Layout layout;
    };
    const Case cases[] = {
        {"many_small", make_layout(60, 0, 0)},
        {"uneven", make_layout(9, 4, 3 << 20)},
        {"two", make_layout(2, 1, 300000)},
    };
    for (const auto& c : cases) {
        const auto archive = build_archive(c.layout, nullptr);
        for (const unsigned threads : {1u, 2u, 4u, 16u}) {
            MemorySink sink;
            ExtractOptions options;
            options.threads = threads;
            const auto r = extract_7z(archive, sink, options);
            ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
            EXPECT_EQ(sink.files, expected_files(c.layout)) << c.name << " threads " << threads;
            EXPECT_EQ(sink.directories.size(), 2u) << c.name;
        }
    }
}

// The total comes once, before the first file is opened, on the serial and
// the concurrent road alike: the sum of the files, empty ones included.
TEST(Folders, TotalIsToldOnceBeforeTheFirstFile) {
    const Layout layout = make_layout(9, 4, 300000);
    std::uint64_t sum = 0;
    for (const auto& [name, data] : expected_files(layout)) sum += data.size();
    const auto archive = build_archive(layout, nullptr);
    for (const unsigned threads : {1u, 4u}) {
        MemorySink sink;
        std::vector<std::pair<std::uint64_t, std::size_t>> told;  // total, files opened by then
        ExtractOptions options;
        options.threads = threads;
        options.report_total = [&](std::uint64_t bytes) {
            told.emplace_back(bytes, sink.opened.size());
        };
        const auto r = extract_7z(archive, sink, options);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(told, (std::vector<std::pair<std::uint64_t, std::size_t>>{{sum, 0}}))
            << "threads " << threads;
    }
}

TEST(Folders, RunTogetherWithinTheMemoryCap) {
    Layout layout = make_layout(8, 0, 0);
    // Only files that folders hold may count as open at once.
    std::erase_if(layout.loose, [](const Entry& e) { return !e.directory; });
    const auto archive = build_archive(layout, nullptr);
    // Each stored folder counts the writer's memory (1 MiB unless the sink's
    // owner says otherwise): 3 MiB lets several run, 1.5 MiB only one at a
    // time, and so does 3 MiB for a sink that buffers 2 MiB per file.
    struct Case {
        std::uint64_t limit;
        std::uint64_t writer_memory;
        std::size_t most;  // 0: at least two
    };
    const Case cases[] = {
        {std::uint64_t{3} << 20, std::uint64_t{1} << 20, 0},
        {std::uint64_t{3} << 19, std::uint64_t{1} << 20, 1},
        {std::uint64_t{3} << 20, std::uint64_t{2} << 20, 1},
    };
    for (const auto& [limit, writer_memory, most] : cases) {
        MemorySink sink;
        // Long enough for a second folder to start if it may.
        meet_a_second_file(sink,
                           most == 0 ? std::chrono::seconds(5) : std::chrono::milliseconds(500));
        ExtractOptions options;
        options.threads = 4;
        options.memory_limit = limit;
        options.writer_memory = writer_memory;
        const auto r = extract_7z(archive, sink, options);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(sink.files, expected_files(layout));
        if (most == 0) {
            EXPECT_GE(sink.max_open, 2u) << "limit " << limit;
        } else {
            EXPECT_EQ(sink.max_open, most) << "limit " << limit << " writer " << writer_memory;
        }
    }
}

// Folders start largest first, so that small ones fill in beside the long
// ones rather than a long one running alone at the end. A memory cap that
// lets one folder run at a time shows the order whatever the thread timing.
TEST(Folders, LargestStartsFirst) {
    Layout layout;
    // Names from a table: g++ 12 at -O3 misreads "f" + std::to_string(f) here
    // as an overlapping copy.
    const char* const names[] = {"f0", "f1", "f2", "f3", "f4"};
    const std::size_t sizes[] = {2000, 300000, 90000, 300000, 700000};
    for (std::size_t f = 0; f < std::size(sizes); ++f)
        layout.folders.push_back({{names[f], false, pattern(sizes[f], static_cast<unsigned>(f))}});
    const auto archive = build_archive(layout, nullptr);
    for (const unsigned threads : {2u, 4u}) {
        MemorySink sink;
        ExtractOptions options;
        options.threads = threads;
        options.memory_limit = std::uint64_t{3} << 19;
        ASSERT_TRUE(extract_7z(archive, sink, options).has_value());
        EXPECT_EQ(sink.files, expected_files(layout));
        // Equal sizes keep their archive order.
        EXPECT_EQ(sink.opened, (std::vector<std::string>{"f4", "f1", "f3", "f2", "f0"}))
            << threads << " threads";
    }
}

// Damaged folders and a refusing sink: the failure reported is the first in
// archive order, every file before it is whole, none after it is left, and
// the call returns (all threads ended) whatever the timing. Repeated to
// shake the timing.
TEST(Folders, FirstFailureInArchiveOrderWins) {
    const Layout layout = make_layout(24, 5, 1 << 20);
    std::vector<std::size_t> offsets;
    const auto good = build_archive(layout, &offsets);
    struct Case {
        std::vector<std::size_t> damaged;  // folders with one byte changed
        std::optional<std::string> refused;
        std::string error;
    };
    const auto first_name = [&](std::size_t f) { return layout.folders[f][0].name; };
    const Case cases[] = {
        {{7}, std::nullopt, "checksum mismatch in '" + first_name(7) + "'"},
        {{15, 3}, std::nullopt, "checksum mismatch in '" + first_name(3) + "'"},
        {{0, 23}, std::nullopt, "checksum mismatch in '" + first_name(0) + "'"},
        {{20}, first_name(12), "refused '" + first_name(12) + "'"},
        {{10}, first_name(17), "checksum mismatch in '" + first_name(10) + "'"},
    };
    for (const auto& c : cases) {
        auto archive = good;
        for (const std::size_t f : c.damaged) archive[offsets[f] + 1] ^= 0x01;
        for (int round = 0; round < 5; ++round) {
            MemorySink sink;
            sink.on_open = [&](std::string_view path) -> Result {
                if (c.refused && path == *c.refused)
                    return std::unexpected("refused '" + *c.refused + "'");
                return {};
            };
            ExtractOptions options;
            options.threads = 4;
            const auto r = extract_7z(archive, sink, options);
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), c.error);
            // Everything before the failing folder is there and whole.
            std::size_t failing = c.damaged.front();
            for (const std::size_t f : c.damaged) failing = std::min(failing, f);
            if (c.refused) failing = std::min<std::size_t>(failing, 12);
            for (std::size_t f = 0; f < failing; ++f)
                for (const auto& e : layout.folders[f]) {
                    const auto it = sink.files.find(e.name);
                    ASSERT_NE(it, sink.files.end()) << e.name;
                    EXPECT_EQ(it->second, e.data) << e.name;
                }
            // Later folders may have started meanwhile; nothing of them stays.
            for (std::size_t f = failing + 1; f < layout.folders.size(); ++f)
                for (const auto& e : layout.folders[f])
                    EXPECT_FALSE(sink.files.contains(e.name)) << e.name << ", round " << round;
        }
    }
}

// Two entries naming one file (letter case aside) in different folders: the
// later one must win, as in a serial run, never a mix of both.
TEST(Folders, SameFileInTwoFoldersKeepsTheLaterOne) {
    Layout layout;
    layout.folders.push_back({{"x/Same.bin", false, pattern(400000, 1)}});
    layout.folders.push_back({{"x/same.bin", false, pattern(1000, 2)}});
    layout.folders.push_back({{"x/Same.bin", false, pattern(300000, 3)}});
    const auto archive = build_archive(layout, nullptr);
    MemorySink sink;
    ExtractOptions options;
    options.threads = 4;
    ASSERT_TRUE(extract_7z(archive, sink, options).has_value());
    EXPECT_EQ(sink.files["x/Same.bin"], pattern(300000, 3));
    // This sink keeps letter case apart, a Windows disk does not: those two
    // are also written one after the other.
    EXPECT_EQ(sink.files["x/same.bin"], pattern(1000, 2));
    EXPECT_EQ(sink.max_open, 1u);
}

// Before a threaded run the destination is asked what of the archive is
// there already. Nothing lies under a missing folder, so a fresh destination
// is asked once per top-level name rather than once per entry (on a disk, a
// hundred thousand questions for as many entries); a folder that is there
// has its own names asked in turn, and a file that is there sends the run
// down the one-after-the-other path.
TEST(Folders, DestinationIsAskedTopDown) {
    Layout layout;
    layout.folders.push_back(
        {{"top/a/x.bin", false, pattern(300000, 1)}, {"top/a/y.bin", false, pattern(1000, 2)}});
    layout.folders.push_back({{"top/b/z.bin", false, pattern(300000, 3)}});
    layout.folders.push_back({{"other/w.bin", false, pattern(300000, 4)}});
    const auto archive = build_archive(layout, nullptr);
    struct Case {
        std::set<std::string> present;
        std::set<std::string> asked;
        bool serial;
    };
    const Case cases[] = {
        {{}, {"top", "other"}, false},
        {{"top"}, {"top", "top/a", "top/b", "other"}, false},
        {{"top", "top/a"},
         {"top", "top/a", "top/a/x.bin", "top/a/y.bin", "top/b", "other"},
         false},
        // The first file found there ends the questions.
        {{"top", "top/a", "top/a/y.bin"}, {"top", "top/a", "top/a/x.bin", "top/a/y.bin"}, true},
    };
    for (const auto& c : cases) {
        MemorySink sink;
        sink.present = c.present;
        ExtractOptions options;
        options.threads = 4;
        ASSERT_TRUE(extract_7z(archive, sink, options).has_value());
        EXPECT_EQ(sink.asked, c.asked) << c.present.size() << " paths there";
        if (c.serial) {
            EXPECT_EQ(sink.max_open, 1u);
        }
        for (const auto& folder : layout.folders)
            for (const auto& e : folder) EXPECT_EQ(sink.files[e.name], e.data) << e.name;
    }
}

}  // namespace
}  // namespace quenlet::codec
