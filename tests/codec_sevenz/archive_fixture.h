// Helpers for the 7z reader tests: generated trees, the reference tools and
// tree comparison; the shared temporary folder and in-memory sink.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/sevenz/sevenz.h"
#include "codec_sevenz/header_crcs.h"
#include "test_support/memory_sink.h"
#include "test_support/temp_folder.h"

namespace quenlet::codec::test {

namespace fs = std::filesystem;

using test_support::MemorySink;
using test_support::TempFolder;

// Runs a shell command; its output goes to a log unless it fails.
int run(const std::string& command);
// Runs a shell command and returns what it wrote to stdout and stderr.
std::string output_of(const std::string& command);
std::string quote(const fs::path& p);

std::vector<std::uint8_t> read_file(const fs::path& p);
void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes);

// Words drawn at random from a short list, with numbers: text that LZMA
// packs well but decodes slowly enough for threads to overlap.
std::vector<std::uint8_t> words(std::size_t size, std::uint32_t seed);

// Entry names rewritten in a plain header (7zz will not pack such names, or
// sorts its entries otherwise): every name holding `from` (ASCII) gets `to`,
// of the same length, there instead; the header checksums are made right.
void rename_entry(std::vector<std::uint8_t>& bytes, const std::string& from, const std::string& to);

// A tree covering the cases the reader must get right: text, incompressible
// data, x86 code, empty files and folders, non-ASCII names, a deep path, and
// one file larger than the small dictionaries the tests use.
void make_tree(const fs::path& root);

// "" when equal; otherwise the first difference found.
std::string compare_trees(const fs::path& a, const fs::path& b);

// Extracts with our reader into a folder through the POSIX sink.
Result extract_to(const std::vector<std::uint8_t>& archive, const fs::path& dest,
                  const ExtractOptions& options = {});

// An archive with a plain header (7zz -mhc=off) taken apart so that its pack
// streams and header can be changed: pack streams may grow or shrink, and
// save() writes the pack info and the signature header to match.
struct PlainArchive {
    std::vector<std::vector<std::uint8_t>> streams;  // the pack streams, in order
    std::vector<std::uint8_t> header_rest;           // the header after the pack sizes

    static PlainArchive load(const std::vector<std::uint8_t>& archive);
    std::vector<std::uint8_t> save() const;
    // Replaces the one occurrence of `from` in the header (coder properties).
    void patch_header(const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to);
};

}  // namespace quenlet::codec::test
