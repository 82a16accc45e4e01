#include "install/disk_sink.h"
#include "install/payload.h"

namespace quenlet::install {

// The sink creates the destination with the first entry's folders, so a
// damaged header fails before anything is written.
std::expected<void, std::string> extract_payload(const std::wstring& destination) {
    DiskSink sink(destination);
    return codec::extract_7z(payload_archive(), sink);
}

}  // namespace quenlet::install
