// What the 7z header says: packed streams, folders (coder graphs) and entries,
// plus reading it from an archive image. Everything here has been checked
// against the archive: pack streams lie inside it, counts agree.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codec/lzma/lzma_sources.h"
#include "codec/lzma/threaded_source.h"
#include "codec/reader_error.h"

namespace quenlet::codec {

// Folders and coders are views into the tables of the SevenZipStreams that
// holds them: an archive of many folders costs no allocation per folder.
struct SevenZipCoder {
    std::span<const std::uint8_t> method;
    std::span<const std::uint8_t> properties;
    std::uint32_t inputs = 1;   // packed side
    std::uint32_t outputs = 1;  // unpacked side
};

struct SevenZipFolder {
    std::span<const SevenZipCoder> coders;
    std::span<const std::pair<std::uint32_t, std::uint32_t>> bonds;  // (input index, output index)
    std::span<const std::uint32_t> packed_inputs;                    // input index per pack stream
    std::span<const std::uint64_t> unpacked_sizes;                   // one per coder output
    std::uint32_t main_output = 0;
    std::uint32_t substreams = 1;
    std::size_t first_pack_stream = 0;
    std::optional<std::uint32_t> crc;

    std::uint64_t unpacked_size() const { return unpacked_sizes[main_output]; }
};

struct SevenZipStreams {
    std::vector<std::span<const std::uint8_t>> packs;  // pack streams, inside the archive
    std::vector<SevenZipFolder> folders;
    std::vector<std::uint64_t> substream_sizes;
    std::vector<std::optional<std::uint32_t>> substream_crcs;
    // What the folders' views point into, in folder order. Moving keeps them
    // in place; a copy would point into the original, so there is none.
    std::vector<SevenZipCoder> coder_table;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bond_table;
    std::vector<std::uint32_t> packed_input_table;
    std::vector<std::uint64_t> unpacked_size_table;
    std::vector<std::uint8_t> coder_bytes;  // methods and properties

    SevenZipStreams() = default;
    SevenZipStreams(SevenZipStreams&&) = default;
    SevenZipStreams& operator=(SevenZipStreams&&) = default;
    SevenZipStreams(const SevenZipStreams&) = delete;
    SevenZipStreams& operator=(const SevenZipStreams&) = delete;
};

struct SevenZipEntry {
    // UTF-8, as stored; extract_7z puts the checked path (safe_entry_path) here.
    std::string name;
    bool has_data = false;
    bool is_directory = false;
    bool is_anti = false;
    std::uint64_t size = 0;
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> attributes;
};

struct SevenZipArchive {
    SevenZipStreams streams;
    std::vector<SevenZipEntry> entries;
};

// Reads and checks the signature header and the (possibly encoded) header.
std::expected<SevenZipArchive, std::string> read_7z_archive(std::span<const std::uint8_t> image,
                                                            MemoryBudget& budget);

// Refuses archives with a coder we cannot decode, encryption included, so
// that can be known before anything is written.
std::expected<void, std::string> check_7z_methods(const SevenZipStreams& streams);

// One folder's coder graph as a checked tree: what each decoder reads, how
// much it delivers, and the memory it needs. Made from the header alone; a
// folder with a plan can be opened without any further refusal but damage
// in its data (and memory the system refuses).
struct FolderPlan {
    enum class Kind : std::uint8_t { packed, copy, lzma, bcj_x86, bcj2 };
    // How a node's consumer reads it: as a stream, or whole in memory (a
    // decoder's entire input): the archive's own bytes in place (a packed
    // stream, or a Copy of one of the same size), decoded into a window that
    // holds all of it, or read into a buffer of its size.
    enum class Whole : std::uint8_t { no, in_place, window, buffer };
    struct Node {
        Kind kind = Kind::packed;
        Whole whole = Whole::no;
        std::size_t coder = 0;   // in the folder; not for packed streams
        std::uint64_t size = 0;  // bytes it delivers
        // Charged for this node: its window and probabilities, plus its
        // buffer when it is read into one.
        std::uint64_t memory = 0;
        std::span<const std::uint8_t> packed;      // in_place: the bytes
        std::span<const std::uint8_t> properties;  // lzma
        LzmaWindowPlan window;                     // lzma
        bool decode_thread = false;                // lzma: decoded on a worker thread
        bool pooled = false;                       // lzma: its window comes from the pool
        // Nodes it reads, in the coder's input order (copy, lzma and BCJ one,
        // BCJ2 four: main, call, jump, range).
        std::size_t inputs[4] = {};
    };
    std::vector<Node> nodes;   // inputs before the nodes reading them; the last is the result
    std::uint64_t memory = 0;  // over all nodes
};

// The checked plan of one folder. `decode_thread`: its large main stream may
// be decoded on a worker thread, if `memory_left` has room for the window it
// then needs. Refuses a coder graph we cannot read, bad coder properties and
// needs above `memory_left`.
std::expected<FolderPlan, ReaderFailure> plan_folder(const SevenZipStreams& streams,
                                                     std::size_t folder, bool decode_thread,
                                                     std::uint64_t memory_left);

// Refuses, from the header alone, a folder whose coder graph we cannot read
// or whose windows and buffers need more than `memory_limit`. One rule for
// every path: a decode thread's extra room is only taken where the limit
// leaves space for it. Run before anything is written.
std::expected<void, std::string> check_7z_folders(const SevenZipStreams& streams,
                                                  std::uint64_t memory_limit);

// Decoder chain for one folder, made from its plan (the plan's memory is
// charged to `budget`). `decode_thread`: as for plan_folder; the worker
// starts at once, or with `start_worker` given, once that flag is set (until
// then the caller's thread decodes); `observer` hears when it starts.
// `pool`: where its large windows come from and go back to.
SourceResult open_7z_folder(const SevenZipStreams& streams, std::size_t folder, bool decode_thread,
                            MemoryBudget& budget, const InputReleaser* releaser = nullptr,
                            WindowPool* pool = nullptr,
                            const std::atomic<bool>* start_worker = nullptr,
                            const DecodeThreadObserver* observer = nullptr);

// What opening and reading one folder costs: its plan's memory plus
// `writer_memory` for the sink's buffers and the pieces in flight; used to
// decide how many folders run at once.
std::uint64_t folder_memory(const SevenZipStreams& streams, std::size_t folder, bool decode_thread,
                            std::uint64_t writer_memory);

}  // namespace quenlet::codec
