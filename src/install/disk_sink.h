// The archive reader's sink on Windows: entries become folders and files
// under a destination folder.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "codec/sevenz/sevenz.h"

namespace quenlet::install {

// Entry paths arrive relative, '/'-separated and checked to stay inside the
// destination. Errors name the path and carry the system error text.
class DiskSink final : public codec::ExtractSink {
  public:
    explicit DiskSink(std::wstring destination) : destination_(std::move(destination)) {}

    codec::Result create_directory(std::string_view path) override;
    std::expected<std::unique_ptr<codec::FileWriter>, std::string> open_file(
        std::string_view path) override;

  private:
    std::wstring full_path(std::string_view entry_path) const;

    std::wstring destination_;
};

}  // namespace quenlet::install
