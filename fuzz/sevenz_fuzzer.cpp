// Fuzz target for the 7z reader: extracts into memory with an output cap and
// a small memory limit; any input must end in success or an error text.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "../tests/codec_sevenz/header_crcs.h"
#include "codec/sevenz/sevenz.h"

namespace {

constexpr std::size_t kOutputCap = std::size_t{8} << 20;

class CountingFile final : public quenlet::codec::FileWriter {
  public:
    explicit CountingFile(std::atomic<std::size_t>& total) : total_(total) {}
    quenlet::codec::Result write(std::span<const std::uint8_t> bytes) override {
        // Writers of several folders add at once.
        const std::size_t before = total_.fetch_add(bytes.size());
        if (bytes.size() > kOutputCap || before > kOutputCap - bytes.size())
            return std::unexpected("output cap reached");
        return {};
    }
    quenlet::codec::Result finish() override { return {}; }

  private:
    std::atomic<std::size_t>& total_;
};

class CountingSink final : public quenlet::codec::ExtractSink {
  public:
    quenlet::codec::Result create_directory(std::string_view path) override {
        if (path.empty()) __builtin_trap();
        return {};
    }
    std::expected<std::unique_ptr<quenlet::codec::FileWriter>, std::string> open_file(
        std::string_view path) override {
        // The reader promises checked paths: never absolute, no ".." part.
        const std::string p = "/" + std::string(path) + "/";
        if (path.empty() || path.front() == '/' || p.find("/../") != std::string::npos ||
            path.find('\\') != std::string_view::npos)
            __builtin_trap();
        return std::make_unique<CountingFile>(total_);
    }
    quenlet::codec::Result remove_file(std::string_view path) override {
        if (path.empty()) __builtin_trap();
        return {};
    }
    quenlet::codec::Result remove_empty_directory(std::string_view path) override {
        if (path.empty()) __builtin_trap();
        return {};
    }

  private:
    std::atomic<std::size_t> total_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> archive(data, data + size);
    // Mutations almost always break the header checksums, which would stop
    // every run at the first check.
    quenlet::codec::test::fix_header_crcs(archive);
    CountingSink sink;
    quenlet::codec::ExtractOptions options;
    options.memory_limit = std::uint64_t{32} << 20;
    (void)quenlet::codec::extract_7z(archive, sink, options);
    return 0;
}
