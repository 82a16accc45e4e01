#include "install/extract_payload.h"

#include <optional>

#include "install/disk_sink.h"
#include "install/payload.h"

namespace quenlet::install {

// The sink creates the destination with the first entry's folders, so a
// damaged header fails before anything is written.
std::expected<void, std::string> extract_payload(const std::wstring& destination,
                                                 const InstallProgress& progress) {
    codec::ExtractOptions options;
    options.writer_memory = DiskSink::kBufferSize;
    if (!progress) {
        DiskSink sink(destination);
        return codec::extract_7z(payload_archive(), sink, options);
    }
    // The reader tells the total once it has read the header, before the
    // first byte is written and before its worker threads start.
    std::optional<ProgressMeter> meter;
    options.report_total = [&meter, &progress](uint64_t total) { meter.emplace(total, progress); };
    DiskSink sink(destination, [&meter](uint64_t bytes) { meter->add(bytes); });
    auto extracted = codec::extract_7z(payload_archive(), sink, options);
    if (extracted) meter->finish();
    return extracted;
}

}  // namespace quenlet::install
