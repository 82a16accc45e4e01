// An ExtractSink that writes below a destination folder with POSIX calls. It
// keeps no state beyond the destination, so threads may share it.
#pragma once

#include <string>

#include "codec/sevenz/sevenz.h"

namespace quenlet::tools {

class PosixSink final : public codec::ExtractSink {
  public:
    explicit PosixSink(std::string destination) : root_(std::move(destination)) {}
    codec::Result create_directory(std::string_view path) override;
    std::expected<std::unique_ptr<codec::FileWriter>, std::string> open_file(
        std::string_view path) override;
    codec::Result remove_file(std::string_view path) override;
    codec::Result remove_empty_directory(std::string_view path) override;
    bool exists(std::string_view path) override;
    // Asks the file system: one folder when both names lead to one object.
    bool same_folder(std::string_view a, std::string_view b) override;

  private:
    std::string root_;
};

}  // namespace quenlet::tools
