#include "install/extract_payload.h"

#include <atomic>
#include <optional>

#include "install/disk_sink.h"
#include "install/payload.h"

namespace quenlet::install {

// The sink creates the destination with the first entry's folders, so a
// damaged header fails before anything is written.
std::expected<uint64_t, UnpackError> extract_payload(const std::wstring& destination,
                                                     const InstallProgress& progress) {
    codec::ExtractOptions options;
    options.writer_memory = DiskSink::kBufferSize;
    // The reader tells the total once it has read the header, before the
    // first byte is written and before its worker threads start.
    std::optional<ProgressMeter> meter;
    if (progress) {
        options.report_total = [&meter, &progress](uint64_t total) {
            meter.emplace(total, progress);
        };
    }
    std::atomic<uint64_t> written{0};
    DiskSink sink(destination, [&meter, &written](uint64_t bytes) {
        written.fetch_add(bytes, std::memory_order_relaxed);
        if (meter) meter->add(bytes);
    });
    auto extracted = codec::extract_7z(payload_archive(), sink, options);
    if (!extracted) return std::unexpected(UnpackError{extracted.error(), sink.first_error_code()});
    if (meter) meter->finish();
    return written.load();
}

}  // namespace quenlet::install
