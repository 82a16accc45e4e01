// The 7z reader's failures: a closed list of kinds, each with its one text.
// Code branches on the kind; the text is made only where an error leaves the
// reader (extract_7z, read_7z_archive, safe_entry_path). The texts are the
// product's own and are checked byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenlet::codec {

// X(kind, text): "{}" in a text stands for a detail, filled in order.
//   not_7z              wrong first six bytes
//   bad_version         major version other than 0; detail "M.N"
//   truncated           header or data past the end of the archive
//   start_header_crc    the 20 bytes after the signature
//   next_header_crc     header bytes (packed or decoded)
//   malformed           inconsistent or impossible header data; detail says what
//   in_header           a decoder's error met while decoding a packed header
//                       (usually "corrupt compressed data"); detail is its text
//   unsupported_method  a coder we do not decode; detail "NAME (HEX)", or just
//                       the id when we know no name
//   unsupported_layout  coders chained in a way we do not read (a coder with
//                       other stream counts than its method has, one feeding
//                       two coders or nothing at all)
//   encrypted           AES-encrypted data
//   memory_limit        a window or buffer above the limit, or memory the
//                       system refused
//   system              the system refused something else (a thread); detail
//                       is the library's text
//   unsafe_path         see safe_entry_path(); details: the name, the reason
//   unsupported_entry   see check_entry_kind(); details: the name, its kind
//   corrupt_data        a decoder met impossible data, or input left over
//                       after a stream's end, outside any file
//   corrupt_file        the same, met while writing the file named
//   file_crc            a file's content fails its CRC-32
//   cancelled           a file given up because an earlier entry failed; it
//                       never reaches a caller
// Besides these, extract_7z passes on any error text of the sink unchanged.
#define QUENLET_READER_ERRORS(X)                                                      \
    X(not_7z, "not a 7z archive (bad signature)")                                     \
    X(bad_version, "unsupported 7z format version {}")                                \
    X(truncated, "archive is truncated")                                              \
    X(start_header_crc, "checksum mismatch in the start header")                      \
    X(next_header_crc, "checksum mismatch in the next header")                        \
    X(malformed, "malformed header: {}")                                              \
    X(in_header, "{} in the archive header")                                          \
    X(unsupported_method, "unsupported compression method {}")                        \
    X(unsupported_layout, "unsupported compression method: unsupported coder layout") \
    X(encrypted, "password required: the archive is encrypted")                       \
    X(memory_limit, "memory limit exceeded")                                          \
    X(system, "system error: {}")                                                     \
    X(unsafe_path, "unsafe path in archive: '{}' ({})")                               \
    X(unsupported_entry, "unsupported entry type in archive: '{}' ({})")              \
    X(corrupt_data, "corrupt compressed data")                                        \
    X(corrupt_file, "corrupt compressed data in '{}'")                                \
    X(file_crc, "checksum mismatch in '{}'")                                          \
    X(cancelled, "cancelled")

enum class ReaderError : std::uint8_t {
#define QUENLET_READER_ERROR_KIND(kind, text) kind,
    QUENLET_READER_ERRORS(QUENLET_READER_ERROR_KIND)
#undef QUENLET_READER_ERROR_KIND
};

// The text of `kind`, its "{}" replaced by `first` and then `second`.
std::string error_text(ReaderError kind, std::string_view first = {}, std::string_view second = {});

// A failure with its detail, for errors that are branched on before they
// become text.
struct ReaderFailure {
    ReaderError kind;
    std::string detail;

    std::string text() const { return error_text(kind, detail); }
};

}  // namespace quenlet::codec
