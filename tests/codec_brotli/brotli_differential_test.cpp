// Differential run: a corpus made here is compressed by Debian's brotli tool
// and by node's zlib across qualities and windows; our decoder must give the
// input back. Damaged copies of real streams must fail cleanly.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "codec/brotli/brotli.h"

namespace quenlet::codec {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty result, not an error, so callers have to check for
// emptiness where it matters.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

Bytes from_text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Inputs of the kinds the bundle holds and the shapes that stress the format.
std::vector<std::pair<std::string, Bytes>> make_corpus() {
    // The seed is fixed, so repeated calls build the same corpus. All generated inputs draw from
    // this one generator in turn: an extra draw for the text also changes the script, the
    // stylesheet and the random bytes after it.
    std::mt19937 rng(7);
    const char* words[] = {"the",    "installer", "window", "of",     "Lumora", "and",
                           "folder", "progress",  "is",     "a",      "with",   "shortcut",
                           "über",   "naïve",     "日本語", "record", "value",  "\n"};
    std::string text;
    while (text.size() < 60000) {
        text += words[rng() % std::size(words)];
        text += rng() % 9 == 0 ? ". " : " ";
    }
    std::string js;
    for (int i = 0; js.size() < 40000; ++i) {
        js += "export function handler" + std::to_string(i) +
              "(event) {\n  const value = event.detail?.[" + std::to_string(rng() % 97) +
              "] ?? null;\n  if (value !== null) { window.chrome.webview.postMessage({ id: " +
              std::to_string(i) + ", cmd: \"window:close\", args: {} }); }\n  return value;\n}\n";
    }
    std::string css;
    for (int i = 0; css.size() < 20000; ++i) {
        // The colour is always six digits, from 100000 to 999998.
        css += ".item-" + std::to_string(i) + " { margin: " + std::to_string(rng() % 16) +
               "px; color: #" + std::to_string(100000 + rng() % 899999) + "; display: flex; }\n";
    }
    Bytes random(50000);
    for (auto& b : random) b = static_cast<uint8_t>(rng());
    Bytes repeats;
    // 210000 bytes of "abc" and then 100000 zeros, 310000 in all. That is more than the smaller
    // windows span (window 10 reaches back 1008 bytes), so long matches have to carry on past the
    // window's size.
    for (int i = 0; i < 70000; ++i) repeats.insert(repeats.end(), {'a', 'b', 'c'});
    repeats.insert(repeats.end(), 100000, 0);

    return {
        {"empty", {}},
        {"one-byte", {'x'}},
        {"text", from_text(text)},
        {"script.js", from_text(js)},
        {"style.css", from_text(css)},
        {"favicon.png", read_file(FIXTURE_PNG)},
        {"random", random},
        {"repeats", repeats},
    };
}

// Qualities 0..11 at window 22, and windows 10..24 at qualities 5 and 11.
std::vector<std::pair<int, int>> settings() {
    std::vector<std::pair<int, int>> s;
    for (int q = 0; q <= 11; ++q) s.emplace_back(q, 22);
    for (int w = 10; w <= 24; ++w) {
        // Window 22 is skipped because the loop above already pairs it with qualities 5 and 11.
        // The comma keeps both additions under the condition, giving 12 + 14 * 2 = 40 distinct
        // pairs.
        if (w != 22) s.emplace_back(5, w), s.emplace_back(11, w);
    }
    return s;
}

class BrotliDifferential : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("quenlet-brotli-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// A failed ASSERT here returns from this helper only, so the calling loop still goes on to the
// next stream.
void expect_round_trip(const fs::path& stream_path, const Bytes& original) {
    const Bytes stream = read_file(stream_path);
    ASSERT_FALSE(stream.empty()) << stream_path;
    // The limit is exactly the original size, so output that just fills it must be accepted; for
    // the empty input the limit is 0.
    auto decoded = brotli_decode(stream, original.size());
    ASSERT_TRUE(decoded) << stream_path << ": " << decoded.error();
    EXPECT_TRUE(*decoded == original) << stream_path;
}

TEST_F(BrotliDifferential, BrotliToolStreams) {
    for (const auto& [name, data] : make_corpus()) {
        const fs::path input = dir_ / name;
        write_file(input, data);
        for (auto [q, w] : settings()) {
            // For example "text.q5w10.br"; the pair in the name keeps the streams of one input
            // apart.
            const fs::path out =
                dir_ / (name + ".q" + std::to_string(q) + "w" + std::to_string(w) + ".br");
            const std::string cmd = std::string(BROTLI_CLI) + " -f -q " + std::to_string(q) +
                                    " -w " + std::to_string(w) + " -o '" + out.string() + "' '" +
                                    input.string() + "'";
            // Unlike a mismatch in the helper, a failing tool ends the whole test.
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            expect_round_trip(out, data);
        }
    }
}

TEST_F(BrotliDifferential, NodeZlibStreams) {
    for (const auto& [name, data] : make_corpus()) {
        const fs::path input = dir_ / name;
        write_file(input, data);
        // One node process makes all the streams of an input. It gets the input, an output prefix
        // and then the pairs, such as "5:10".
        std::string cmd = std::string(NODE) + " '" + COMPRESS_SCRIPT + "' '" + input.string() +
                          "' '" + (dir_ / name).string() + "'";
        // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict, wrongly)
        // on `" " + std::to_string(q) + ...` here.
        for (auto [q, w] : settings()) {
            cmd += ' ';
            cmd += std::to_string(q);
            cmd += ':';
            cmd += std::to_string(w);
        }
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        for (auto [q, w] : settings()) {
            // The script has to name its outputs by this same pattern, prefix first, or the read
            // comes back empty and the check fails.
            expect_round_trip(
                dir_ / (name + ".q" + std::to_string(q) + "w" + std::to_string(w) + ".br"), data);
        }
    }
}

TEST_F(BrotliDifferential, DamagedStreamsFailCleanly) {
    // Kept in a variable because `data` below refers into it.
    const auto corpus = make_corpus();
    for (const char* name : {"text", "script.js", "favicon.png"}) {
        // The result is dereferenced unchecked, so each name in the list must exist in
        // make_corpus().
        const Bytes& data = std::find_if(corpus.begin(), corpus.end(), [&](auto& e) {
                                return e.first == name;
                            })->second;
        const fs::path input = dir_ / name;
        write_file(input, data);
        const fs::path out = dir_ / (std::string(name) + ".br");
        const std::string cmd = std::string(BROTLI_CLI) + " -f -q 11 -o '" + out.string() + "' '" +
                                input.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const Bytes stream = read_file(out);

        // Every proper prefix is a truncated stream.
        for (size_t n = 0; n < stream.size(); ++n) {
            // Twice the original size leaves ample room, so the cut and not the output limit has
            // to cause the failure.
            EXPECT_FALSE(brotli_decode({stream.data(), n}, data.size() * 2))
                << name << " cut at " << n;
        }
        // Bit flips either fail or decode to something bounded; never crash or hang.
        std::mt19937 rng(11);
        size_t failed = 0, flips = 0;
        // Steps of 1 to 5 bits, 3 on average, test about a third of the positions.
        for (size_t bit = 0; bit < stream.size() * 8; bit += 1 + rng() % 5, ++flips) {
            // A fresh copy each time, so exactly one bit differs: bit 13 is bit 5 of byte 1.
            Bytes damaged = stream;
            damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            auto result = brotli_decode(damaged, data.size() * 2);
            if (!result) {
                ++failed;
            } else {
                EXPECT_LE(result->size(), data.size() * 2);
            }
        }
        // Most flips in entropy-coded data break the stream; the icon is stored
        // as an uncompressed meta-block, where flips in the data pass.
        if (std::string_view(name) != "favicon.png") {
            EXPECT_GT(failed, flips / 2) << name;
        }
        // Output larger than the caller allows.
        EXPECT_FALSE(brotli_decode(stream, data.size() - 1));
    }
}

}  // namespace
}  // namespace quenlet::codec
