#include "codec/sevenz/sevenz_archive.h"
#include "install/disk_sink.h"
#include "install/payload.h"
#include "install/progress.h"

namespace quenlet::install {
namespace {

// Bytes of all files in the archive, from its header alone; 0 when the header
// cannot be read (extraction then fails with the reader's own message).
uint64_t unpacked_size(std::span<const uint8_t> archive) {
    codec::MemoryBudget budget{codec::ExtractOptions{}.memory_limit};
    auto read = codec::read_7z_archive(archive, budget);
    if (!read) return 0;
    uint64_t total = 0;
    for (const codec::SevenZipEntry& entry : read->entries)
        if (!entry.is_directory && !entry.is_anti) total += entry.size;
    return total;
}

}  // namespace

// The sink creates the destination with the first entry's folders, so a
// damaged header fails before anything is written.
std::expected<void, std::string> extract_payload(const std::wstring& destination,
                                                 const ProgressReport& progress) {
    codec::ExtractOptions options;
    options.writer_memory = DiskSink::kBufferSize;
    if (!progress) {
        DiskSink sink(destination);
        return codec::extract_7z(payload_archive(), sink, options);
    }
    ProgressMeter meter(unpacked_size(payload_archive()), progress);
    DiskSink sink(destination, [&meter](uint64_t bytes) { meter.add(bytes); });
    auto extracted = codec::extract_7z(payload_archive(), sink, options);
    if (extracted) meter.finish();
    return extracted;
}

}  // namespace quenlet::install
