// payload-check ARCHIVE: run by the build over the archive it is about to
// embed as the installer's payload, so that a payload the installer would
// refuse fails the build instead of a user's install. The archive is read
// and decoded whole by our own reader, writing nothing; exit 0 when it would
// install, else 1 with the reason on stderr: any reader error (unsupported
// method, encryption, refused entry path, damage), an entry outside
// Release/, or no file Release/velmar.exe.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/sevenz/sevenz.h"

namespace {

using quenlet::codec::Result;

constexpr std::string_view kFolder = "Release";
constexpr std::string_view kMainExecutable = "Release/velmar.exe";

class DiscardingFile final : public quenlet::codec::FileWriter {
  public:
    Result write(std::span<const std::uint8_t>) override { return {}; }
    Result finish() override { return {}; }
};

// Takes the entries as the installer would, but keeps only their paths. The
// reader hands paths over already checked and '/'-separated.
class CheckingSink final : public quenlet::codec::ExtractSink {
  public:
    Result create_directory(std::string_view path) override { return inside_folder(path); }

    std::expected<std::unique_ptr<quenlet::codec::FileWriter>, std::string> open_file(
        std::string_view path) override {
        if (auto r = inside_folder(path); !r) return std::unexpected(r.error());
        if (path == kMainExecutable) has_main_executable = true;
        return std::make_unique<DiscardingFile>();
    }
    Result remove_file(std::string_view) override { return {}; }
    Result remove_empty_directory(std::string_view) override { return {}; }

    bool has_main_executable = false;

  private:
    static Result inside_folder(std::string_view path) {
        if (path == kFolder || (path.starts_with(kFolder) && path[kFolder.size()] == '/'))
            return {};
        return std::unexpected("entry outside " + std::string(kFolder) + "/: '" +
                               std::string(path) + "'");
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: payload-check ARCHIVE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "payload check: %s: cannot open the file\n", argv[1]);
        return 1;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "payload check: %s: cannot read the file\n", argv[1]);
        return 1;
    }
    CheckingSink sink;
    quenlet::codec::ExtractOptions options;
    options.use_threads = false;
    auto result = quenlet::codec::extract_7z(bytes, sink, options);
    if (result && !sink.has_main_executable)
        result = std::unexpected(std::string(kMainExecutable) + " is missing");
    if (!result) {
        std::fprintf(stderr, "payload check: %s: %s\n", argv[1], result.error().c_str());
        return 1;
    }
    return 0;
}
