// payload-check ARCHIVE: run by the build over the archive it is about to
// embed as the installer's payload, so that a payload the installer would
// refuse fails the build instead of a user's install. The archive is read
// and decoded whole by our own reader, writing nothing; exit 0 when it would
// install, else 1 with the reason on stderr: any reader error (unsupported
// method, encryption, refused entry path, damage), an entry outside
// Release/, no file Release/velmar.exe, or two entries that are one path on
// Windows (names equal but for case, or a file that is also a folder).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/sevenz/name_case.h"
#include "codec/sevenz/sevenz.h"
#include "install/product.h"

namespace {

using quenlet::codec::Result;

namespace product = quenlet::install::product;

// Every entry lies in the application folder; the main executable directly in it.
constexpr std::string_view kFolder = product::kAppFolder.text();

std::string main_executable_entry() {
    return std::string(kFolder) + "/" + std::string(product::kMainExecutable.text());
}

class DiscardingFile final : public quenlet::codec::FileWriter {
  public:
    Result write(std::span<const std::uint8_t>) override { return {}; }
    Result finish() override { return {}; }
};

// Takes the entries as the installer would, but keeps only their paths. The
// reader hands paths over already checked and '/'-separated.
class CheckingSink final : public quenlet::codec::ExtractSink {
  public:
    Result create_directory(std::string_view path) override {
        entries.push_back({std::string(path), true});
        return inside_folder(path);
    }

    std::expected<std::unique_ptr<quenlet::codec::FileWriter>, std::string> open_file(
        std::string_view path) override {
        entries.push_back({std::string(path), false});
        if (auto r = inside_folder(path); !r) return std::unexpected(r.error());
        if (path == main_executable_entry()) has_main_executable = true;
        return std::make_unique<DiscardingFile>();
    }
    Result remove_file(std::string_view) override { return {}; }
    Result remove_empty_directory(std::string_view) override { return {}; }

    // The entries Windows would take as one path, if any.
    Result clash() const {
        std::vector<quenlet::codec::NamedEntry> named;
        for (const auto& [path, directory] : entries) named.push_back({path, directory});
        const auto c = quenlet::codec::find_windows_clash(named);
        if (!c) return {};
        auto name = [&](std::size_t i) {
            return "'" + entries[i].first + "'" + (entries[i].second ? " (folder)" : "");
        };
        return std::unexpected("entries collide on Windows: " + name(c->first) + " and " +
                               name(c->second));
    }

    bool has_main_executable = false;
    std::vector<std::pair<std::string, bool>> entries;  // path, is a folder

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
    options.parallel = false;
    auto result = quenlet::codec::extract_7z(bytes, sink, options);
    if (result) result = sink.clash();
    if (result && !sink.has_main_executable)
        result = std::unexpected(main_executable_entry() + " is missing");
    if (!result) {
        std::fprintf(stderr, "payload check: %s: %s\n", argv[1], result.error().c_str());
        return 1;
    }
    return 0;
}
