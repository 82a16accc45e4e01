// Extracting a 7z archive held in memory through a caller-supplied sink.
//
// Supported: format version 0.x, plain or encoded (LZMA-packed) headers,
// solid and non-solid folders whose coders are Copy, LZMA, LZMA2, BCJ (x86)
// and BCJ2, chained in any way. The archive bytes are read in place, never
// copied; only an inner coder's output that feeds LZMA, LZMA2 or a BCJ2 side
// input is decoded into memory first.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quenlet::codec {

using Result = std::expected<void, std::string>;

// One file being written. write() gets the content in order; finish() closes
// it. Errors are returned unchanged by extract_7z, so they should name the
// path and carry the system's error text.
class FileWriter {
  public:
    virtual ~FileWriter() = default;
    virtual Result write(std::span<const std::uint8_t> bytes) = 0;
    virtual Result finish() = 0;
};

// Where entries go. Paths are relative, '/'-separated UTF-8 and already
// checked by safe_entry_path(): no absolute, drive, '..' or device parts.
//
// Threads: with several folders in the archive, extract_7z calls the sink
// from several threads at once (create_directory and open_file may run
// concurrently, also for paths sharing parent folders, which must then not
// fail for having been created by the other thread). Each FileWriter is used
// by one thread only, but writers of different files run concurrently, so
// anything they share (counters, progress) must be synchronised. No two
// writers are open on the same path at the same time.
class ExtractSink {
  public:
    virtual ~ExtractSink() = default;
    // Creates the folder and any missing parents; an existing folder is fine.
    virtual Result create_directory(std::string_view path) = 0;
    // Creates or truncates the file, creating missing parent folders first.
    virtual std::expected<std::unique_ptr<FileWriter>, std::string> open_file(
        std::string_view path) = 0;
    // Undoing what a failed file and entries past a failure did (see
    // extract_7z): a file once its writer is gone, a folder once every
    // writer is. A path that is not there is fine; a folder that still holds
    // anything stays, without an error.
    virtual Result remove_file(std::string_view path) = 0;
    virtual Result remove_empty_directory(std::string_view path) = 0;
    // Whether two folder paths that differ only in letter case name one
    // folder here; asked once a failed run is over, before it removes a
    // folder it made whose name only the case sets apart from one it keeps.
    // The default answers as Windows compares names, so the folder stays; a
    // sink on a file system that tells case apart says false.
    virtual bool same_folder(std::string_view a, std::string_view b);
    // Whether a file or folder is at `path` already. Asked before anything
    // is written, so that a failed run undoes only what it made itself and
    // never replaces a file ahead of a failure a serial run would stop at.
    // A path inside a folder is asked only once that folder was said to be
    // there.
    // A sink that cannot tell must say true. The default, for sinks whose
    // destination holds none of the archive's paths (a fresh folder, memory),
    // says false.
    virtual bool exists(std::string_view path) {
        (void)path;
        return false;
    }
};

struct ExtractOptions {
    // Upper bound for the decoders' windows, probabilities and buffers of one
    // folder (and of the header); larger needs fail with the memory-limit
    // error. Also the cap on their sum over the folders decoded at once: past
    // it, fewer run together.
    std::uint64_t memory_limit = std::uint64_t{1} << 30;
    // Work beside the calling thread: independent folders on several threads
    // at once (see `threads`), and each large stream decoded on a thread of its
    // own, overlapping with filtering, checksums and writes. false:
    // everything on the calling thread, in archive order.
    bool parallel = true;
    // Folders decoded at once at most; 0: one per processor.
    unsigned threads = 0;
    // Memory the sink takes per file being written (its buffers), counted
    // with each folder's decoders when deciding how many folders run at once.
    std::uint64_t writer_memory = std::uint64_t{1} << 20;
    // Optional: told about ranges of the archive the reader is done with (it
    // reads each folder's packed data front to back), e.g. to drop pages of a
    // mapped file. May be called from several worker threads at once.
    std::function<void(std::span<const std::uint8_t>)> release_input;
    // Optional: told once, on the calling thread, the bytes of all files the
    // archive holds, after every check and before the first entry is made
    // (e.g. to show progress against it). Not told when a check fails.
    std::function<void(std::uint64_t bytes)> report_total;
    // Optional: told each time a stream gets a decode thread of its own
    // (see `parallel`): `mid_stream` false when the thread starts with the
    // stream, true when it takes over a stream the reading thread had been
    // decoding. May be called from several threads at once.
    std::function<void(bool mid_stream)> decode_thread_started;
};

// Extracts every entry: folders are created, files written whole (entries
// without data become empty files), each file's CRC-32 is checked. All entry
// paths and kinds, all coder graphs and every folder's memory need are
// checked before anything is written. Files of one folder are written in archive order;
// different folders may be written at once. Damage is charged to the file
// whose bytes were being decoded when it showed. The failure reported is the
// first in archive order, the one a serial run would meet; entries before it
// stay written, the file that failed is removed once opened, and what
// entries after it made (files, and folders no earlier entry needs) is
// removed again, so the destination holds what a serial run would have left.
// Every thread has ended on return.
//
// Errors: the texts of the kinds in QUENLET_READER_ERRORS (reader_error.h),
// or any error text of the sink (an input/output failure), unchanged.
Result extract_7z(std::span<const std::uint8_t> archive, ExtractSink& sink,
                  const ExtractOptions& options = {});

}  // namespace quenlet::codec
