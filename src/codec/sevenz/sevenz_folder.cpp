// Builds the decoder chain of one folder from its coder graph. Accepted:
// Copy, LZMA and LZMA2 over a packed stream; BCJ (x86) over any of those;
// BCJ2 whose four inputs are each a packed stream or one of those.
#include <algorithm>
#include <optional>

#include "codec/lzma/filter_sources.h"
#include "codec/lzma/lzma2_decoder.h"
#include "codec/lzma/threaded_source.h"
#include "codec/sevenz/sevenz_archive.h"

namespace quenlet::codec {
namespace {

enum class Method { copy, lzma, lzma2, bcj_x86, bcj2, aes, other };

Method classify(const std::vector<std::uint8_t>& id) {
    using V = std::vector<std::uint8_t>;
    if (id == V{0x00}) return Method::copy;
    if (id == V{0x21}) return Method::lzma2;
    if (id == V{0x03, 0x01, 0x01}) return Method::lzma;
    if (id == V{0x03, 0x03, 0x01, 0x03}) return Method::bcj_x86;
    if (id == V{0x03, 0x03, 0x01, 0x1B}) return Method::bcj2;
    if (id == V{0x06, 0xF1, 0x07, 0x01}) return Method::aes;
    return Method::other;
}

std::string method_hex(const std::vector<std::uint8_t>& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t b : id) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out.empty() ? "(empty)" : out;
}

// Names for the methods other archivers write that we do not decode, so the
// error says what the archive needs rather than only its id.
struct MethodName {
    const char* hex;
    const char* name;
};
constexpr MethodName kMethodNames[] = {
    {"03", "Delta"},
    {"05", "PPC"},
    {"06", "IA64"},
    {"07", "ARM"},
    {"08", "ARMT"},
    {"09", "SPARC"},
    {"0A", "ARM64"},
    {"0B", "RISCV"},
    {"020302", "Swap2"},
    {"020304", "Swap4"},
    {"030401", "PPMd"},
    {"03030205", "PPC"},
    {"03030401", "IA64"},
    {"03030501", "ARM"},
    {"03030701", "ARMT"},
    {"03030805", "SPARC"},
    {"040108", "Deflate"},
    {"040109", "Deflate64"},
    {"040202", "BZip2"},
    {"04F71101", "Zstandard"},
    {"04F71102", "Brotli"},
    {"04F71104", "LZ4"},
    {"06F00181", "AES-256-CBC"},
};

std::string unsupported_method(const std::vector<std::uint8_t>& id) {
    const std::string hex = method_hex(id);
    for (const auto& m : kMethodNames)
        if (hex == m.hex)
            return std::string("unsupported compression method ") + m.name + " (" + hex + ")";
    return "unsupported compression method " + hex;
}

// Main streams of at least this size are decoded on a worker thread.
constexpr std::uint64_t kThreadThreshold = std::uint64_t{1} << 20;

class FolderBuilder {
  public:
    FolderBuilder(const SevenZipStreams& streams, const SevenZipFolder& folder, bool threaded,
                  MemoryBudget& budget, const InputReleaser* releaser)
        : streams_(streams),
          folder_(folder),
          threaded_(threaded),
          budget_(budget),
          releaser_(releaser) {
        std::size_t in = 0, out = 0;
        for (const auto& coder : folder.coders) {
            first_in_.push_back(in);
            first_out_.push_back(out);
            in += coder.inputs;
            out += coder.outputs;
        }
        used_.assign(folder.coders.size(), false);
    }

    SourceResult build() {
        for (const auto& coder : folder_.coders)
            if (classify(coder.method) == Method::aes)
                return std::unexpected("password required: the archive is encrypted");
        return coder_output(folder_.main_output, true);
    }

  private:
    std::size_t coder_of_output(std::size_t out) const {
        std::size_t c = 0;
        while (c + 1 < first_out_.size() && first_out_[c + 1] <= out) ++c;
        return c;
    }

    static std::unexpected<std::string> unsupported_layout() {
        return std::unexpected(
            std::string("unsupported compression method: unsupported coder layout"));
    }

    // The packed stream an input reads, if it is not bound to a coder.
    std::optional<std::span<const std::uint8_t>> packed_input(std::size_t in) const {
        const auto& p = folder_.packed_inputs;
        const auto it = std::find(p.begin(), p.end(), in);
        if (it == p.end()) return std::nullopt;
        return streams_.packs[folder_.first_pack_stream + static_cast<std::size_t>(it - p.begin())];
    }

    std::optional<std::size_t> bound_output(std::size_t in) const {
        for (const auto& [i, o] : folder_.bonds)
            if (i == in) return o;
        return std::nullopt;
    }

    SourceResult input(std::size_t in, bool main_path) {
        if (auto packed = packed_input(in)) return make_copy_source(*packed);
        if (auto out = bound_output(in)) return coder_output(*out, main_path);
        return std::unexpected("malformed header: unconnected coder input");
    }

    // An input read whole into memory, with its exact size.
    std::expected<std::vector<std::uint8_t>, std::string> input_bytes(std::size_t in) {
        std::uint64_t size = 0;
        if (auto packed = packed_input(in)) {
            size = packed->size();
        } else if (auto out = bound_output(in)) {
            size = folder_.unpacked_sizes[*out];
        }
        if (!budget_.take(size)) return std::unexpected(kMemoryLimit);
        auto source = input(in, false);
        if (!source) return std::unexpected(source.error());
        return read_all(**source, size);
    }

    SourceResult coder_output(std::size_t out, bool main_path) {
        const std::size_t c = coder_of_output(out);
        if (used_[c]) return unsupported_layout();
        used_[c] = true;
        const SevenZipCoder& coder = folder_.coders[c];
        const Method method = classify(coder.method);
        const std::size_t in0 = first_in_[c];
        const std::uint64_t size = folder_.unpacked_sizes[out];
        const bool simple = coder.inputs == 1 && coder.outputs == 1;
        switch (method) {
            case Method::copy:
                if (!simple) return unsupported_layout();
                return input(in0, main_path);
            case Method::lzma:
            case Method::lzma2: {
                if (!simple) return unsupported_layout();
                const auto packed = packed_input(in0);
                if (!packed) return unsupported_layout();
                const bool thread = main_path && threaded_ && size >= kThreadThreshold;
                const std::size_t slack = thread ? 4 * WindowSource::kPieceSize : 0;
                auto source = method == Method::lzma
                                  ? make_lzma_source(coder.properties, *packed, size, slack,
                                                     budget_, releaser_)
                                  : make_lzma2_source(coder.properties, *packed, size, slack,
                                                      budget_, releaser_);
                if (!source) return std::unexpected(source.error());
                if (thread) return make_threaded_source(std::move(*source), size);
                return std::unique_ptr<ByteSource>(std::move(*source));
            }
            case Method::bcj_x86: {
                if (!simple) return unsupported_layout();
                auto inner = input(in0, main_path);
                if (!inner) return inner;
                return make_bcj_x86_source(std::move(*inner));
            }
            case Method::bcj2: {
                if (coder.inputs != 4 || coder.outputs != 1) return unsupported_layout();
                auto call = input_bytes(in0 + 1);
                if (!call) return std::unexpected(call.error());
                auto jump = input_bytes(in0 + 2);
                if (!jump) return std::unexpected(jump.error());
                // The range-coder stream is always stored as it is.
                const auto range = packed_input(in0 + 3);
                if (!range) return unsupported_layout();
                auto main = input(in0, main_path);
                if (!main) return main;
                return make_bcj2_source(std::move(*main), std::move(*call), std::move(*jump),
                                        *range, size);
            }
            case Method::aes:
            case Method::other:
                break;
        }
        return std::unexpected(unsupported_method(coder.method));
    }

    const SevenZipStreams& streams_;
    const SevenZipFolder& folder_;
    bool threaded_;
    MemoryBudget& budget_;
    const InputReleaser* releaser_;
    std::vector<std::size_t> first_in_;
    std::vector<std::size_t> first_out_;
    std::vector<bool> used_;
};

}  // namespace

std::uint64_t folder_memory(const SevenZipStreams& streams, std::size_t folder, bool threaded) {
    const SevenZipFolder& f = streams.folders[folder];
    const auto add = [](std::uint64_t a, std::uint64_t b) {
        return b > UINT64_MAX - a ? UINT64_MAX : a + b;
    };
    // The size of what feeds input `in`: a packed stream or a coder output.
    const auto input_size = [&](std::size_t in) -> std::uint64_t {
        for (std::size_t p = 0; p < f.packed_inputs.size(); ++p)
            if (f.packed_inputs[p] == in && f.first_pack_stream + p < streams.packs.size())
                return streams.packs[f.first_pack_stream + p].size();
        for (const auto& [i, o] : f.bonds)
            if (i == in && o < f.unpacked_sizes.size()) return f.unpacked_sizes[o];
        return 0;
    };
    // Room for the writer's buffers and the pieces in flight.
    std::uint64_t total = std::uint64_t{1} << 20;
    std::size_t in = 0, out = 0;
    for (const auto& coder : f.coders) {
        const Method method = classify(coder.method);
        const std::uint64_t size = out < f.unpacked_sizes.size() ? f.unpacked_sizes[out] : 0;
        std::uint64_t dictionary = 0;
        bool window = false;
        if (method == Method::lzma && coder.properties.size() == 5) {
            dictionary =
                std::uint64_t{coder.properties[1]} | std::uint64_t{coder.properties[2]} << 8 |
                std::uint64_t{coder.properties[3]} << 16 | std::uint64_t{coder.properties[4]} << 24;
            window = true;
        } else if (method == Method::lzma2 && coder.properties.size() == 1) {
            window = lzma2_dictionary_size(coder.properties[0], dictionary);
        } else if (method == Method::bcj2 && coder.inputs == 4) {
            total = add(total, add(input_size(in + 1), input_size(in + 2)));
        }
        if (window) {
            const std::uint64_t slack = threaded ? 4 * WindowSource::kPieceSize : 0;
            total =
                add(total, std::min(size, add(std::max<std::uint64_t>(dictionary, 4096), slack)));
        }
        in += coder.inputs;
        out += coder.outputs;
    }
    return total;
}

std::expected<void, std::string> check_7z_methods(const SevenZipStreams& streams) {
    // Encryption first: with a password-protected archive the other coders
    // do not matter until the password question is settled.
    for (const auto& folder : streams.folders)
        for (const auto& coder : folder.coders)
            if (classify(coder.method) == Method::aes)
                return std::unexpected("password required: the archive is encrypted");
    for (const auto& folder : streams.folders)
        for (const auto& coder : folder.coders)
            if (classify(coder.method) == Method::other)
                return std::unexpected(unsupported_method(coder.method));
    return {};
}

SourceResult open_7z_folder(const SevenZipStreams& streams, std::size_t folder, bool threaded,
                            MemoryBudget& budget, const InputReleaser* releaser) {
    return FolderBuilder(streams, streams.folders[folder], threaded, budget, releaser).build();
}

}  // namespace quenlet::codec
