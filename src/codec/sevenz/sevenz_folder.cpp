// Builds the decoder chain of one folder from its coder graph: Copy, LZMA,
// LZMA2 and BCJ (x86) chained in any order and depth, BCJ2 with each of its
// four inputs a packed stream or such a chain.
#include <algorithm>
#include <atomic>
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

// Walks a folder's coder graph from its result back to the pack streams and
// builds the decoder chain. In `check` mode it only walks: it refuses what
// building would refuse from the header alone (layout, properties, memory)
// and charges the budget the same, but creates nothing and decodes nothing.
class FolderBuilder {
  public:
    FolderBuilder(const SevenZipStreams& streams, const SevenZipFolder& folder, bool threaded,
                  MemoryBudget& budget, const InputReleaser* releaser, WindowPool* pool, bool check,
                  const std::atomic<bool>* start_worker = nullptr)
        : streams_(streams),
          folder_(folder),
          threaded_(threaded),
          start_worker_(start_worker),
          budget_(budget),
          releaser_(releaser),
          pool_(pool),
          check_(check) {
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
        auto result = coder_output(folder_.main_output, true);
        if (!result) return result;
        // A coder that feeds nothing the folder delivers: not a layout we read.
        if (std::find(used_.begin(), used_.end(), false) != used_.end())
            return unsupported_layout();
        return result;
    }

  private:
    // A decoder's whole input in one piece: archive bytes read in place, or
    // an inner coder's output decoded into memory (held by `owner`).
    struct Contiguous {
        std::span<const std::uint8_t> bytes;
        InputOwner owner;
    };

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
        if (auto packed = packed_input(in)) {
            if (check_) return nullptr;
            return make_copy_source(*packed);
        }
        if (auto out = bound_output(in)) return coder_output(*out, main_path);
        return std::unexpected("malformed header: unconnected coder input");
    }

    std::expected<Contiguous, std::string> contiguous(std::size_t in) {
        if (auto packed = packed_input(in)) return Contiguous{*packed, nullptr};
        const auto out = bound_output(in);
        if (!out) return std::unexpected("malformed header: unconnected coder input");
        const std::uint64_t size = folder_.unpacked_sizes[*out];
        // Copy of a packed stream of the same size: still the archive's bytes.
        const std::size_t c = coder_of_output(*out);
        const SevenZipCoder& coder = folder_.coders[c];
        if (!used_[c] && classify(coder.method) == Method::copy && coder.inputs == 1 &&
            coder.outputs == 1) {
            const auto packed = packed_input(first_in_[c]);
            if (packed && packed->size() == size) {
                used_[c] = true;
                return Contiguous{*packed, nullptr};
            }
        }
        const Method method = classify(coder.method);
        if (!used_[c] && (method == Method::lzma || method == Method::lzma2) && coder.inputs == 1 &&
            coder.outputs == 1)
            return decoded_whole(c, size);
        if (!budget_.take(size) || size > SIZE_MAX) return std::unexpected(kMemoryLimit);
        auto source = coder_output(*out, false);
        if (!source) return std::unexpected(source.error());
        if (check_) return Contiguous{};
        auto bytes = read_all(**source, size);
        if (!bytes) return std::unexpected(bytes.error());
        auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
        return Contiguous{std::span<const std::uint8_t>(*owner), owner};
    }

    // The window decoder of LZMA or LZMA2 coder `c`, `size` bytes out; in
    // check mode it only charges the budget and gives null. `whole`: the
    // window holds the entire output (it never wraps), else it exceeds the
    // dictionary by `slack`. That room is only for a decode thread, so where
    // the budget cannot spare it `slack` becomes 0 and the stream is decoded
    // without one: the limit accepts what a serial run accepts.
    std::expected<std::unique_ptr<WindowSource>, std::string> window_source(
        std::size_t c, std::uint64_t size, bool whole, std::size_t& slack, WindowPool* pool) {
        const SevenZipCoder& coder = folder_.coders[c];
        const bool lzma2 = classify(coder.method) == Method::lzma2;
        auto packed = contiguous(first_in_[c]);
        if (!packed) return std::unexpected(packed.error());
        if (whole) {
            if (size > budget_.left) return std::unexpected(kMemoryLimit);
            slack = static_cast<std::size_t>(size);
        } else if (slack != 0) {
            auto need = lzma_window_need(lzma2, coder.properties, size, slack);
            if (need && *need > budget_.left) slack = 0;
        }
        if (check_) {
            auto need = lzma_window_need(lzma2, coder.properties, size, slack);
            if (!need) return std::unexpected(need.error());
            if (!budget_.take(*need)) return std::unexpected(kMemoryLimit);
            return nullptr;
        }
        // Only the archive's own bytes are worth telling the releaser about.
        const InputReleaser* releaser = packed->owner ? nullptr : releaser_;
        return lzma2 ? make_lzma2_source(coder.properties, packed->bytes, size, slack, budget_,
                                         pool, releaser, packed->owner)
                     : make_lzma_source(coder.properties, packed->bytes, size, slack, budget_, pool,
                                        releaser, packed->owner);
    }

    // An LZMA or LZMA2 stream wanted whole: decoded into a window that holds
    // all of it and then serves as the bytes, rather than a window and a copy.
    std::expected<Contiguous, std::string> decoded_whole(std::size_t c, std::uint64_t size) {
        used_[c] = true;
        std::size_t whole = 0;
        auto source = window_source(c, size, true, whole, nullptr);
        if (!source) return std::unexpected(source.error());
        if (check_) return Contiguous{};
        for (;;) {
            auto piece = (*source)->next();
            if (!piece) return std::unexpected(piece.error());
            if (piece->empty()) break;
        }
        auto window = std::make_shared<const WindowBuffer>((*source)->take_window());
        return Contiguous{std::span<const std::uint8_t>(window->data(), size), window};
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
            case Method::copy: {
                if (!simple) return unsupported_layout();
                // A stored stream is its packed bytes: sizes that differ are
                // damage the header already shows, refused before any writing.
                if (const auto packed = packed_input(in0); packed && packed->size() != size)
                    return std::unexpected("malformed header: stored stream of " +
                                           std::to_string(packed->size()) + " bytes declared as " +
                                           std::to_string(size));
                auto inner = input(in0, main_path);
                if (!inner || check_) return inner;
                return make_exact_source(std::move(*inner), size);
            }
            case Method::lzma:
            case Method::lzma2: {
                if (!simple) return unsupported_layout();
                const bool thread = main_path && threaded_ && size >= kThreadThreshold;
                std::size_t slack = thread ? 4 * WindowSource::kPieceSize : 0;
                // Only windows of the main path are pooled: they are the large
                // ones, and a small side window must not take and cut down a
                // large kept one the main stream is about to ask for.
                auto source = window_source(c, size, false, slack, main_path ? pool_ : nullptr);
                if (!source) return std::unexpected(source.error());
                if (check_) return nullptr;
                if (slack != 0)
                    return make_threaded_source(std::move(*source), size, start_worker_);
                return std::unique_ptr<ByteSource>(std::move(*source));
            }
            case Method::bcj_x86: {
                if (!simple) return unsupported_layout();
                auto inner = input(in0, main_path);
                if (!inner || check_) return inner;
                return make_bcj_x86_source(std::move(*inner));
            }
            case Method::bcj2: {
                if (coder.inputs != 4 || coder.outputs != 1) return unsupported_layout();
                auto call = contiguous(in0 + 1);
                if (!call) return std::unexpected(call.error());
                auto jump = contiguous(in0 + 2);
                if (!jump) return std::unexpected(jump.error());
                auto range = contiguous(in0 + 3);
                if (!range) return std::unexpected(range.error());
                auto main = input(in0, main_path);
                if (!main || check_) return main;
                return make_bcj2_source(std::move(*main), call->bytes, jump->bytes, range->bytes,
                                        size, {call->owner, jump->owner, range->owner});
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
    const std::atomic<bool>* start_worker_;
    MemoryBudget& budget_;
    const InputReleaser* releaser_;
    WindowPool* pool_;
    bool check_;
    std::vector<std::size_t> first_in_;
    std::vector<std::size_t> first_out_;
    std::vector<bool> used_;
};

}  // namespace

std::uint64_t folder_memory(const SevenZipStreams& streams, std::size_t folder, bool threaded) {
    MemoryBudget budget{UINT64_MAX};
    if (!FolderBuilder(streams, streams.folders[folder], threaded, budget, nullptr, nullptr, true)
             .build())
        return UINT64_MAX;
    // Room for the writer's buffers and the pieces in flight.
    const std::uint64_t decoders = UINT64_MAX - budget.left;
    const std::uint64_t writer = std::uint64_t{1} << 20;
    return decoders > UINT64_MAX - writer ? UINT64_MAX : decoders + writer;
}

std::expected<void, std::string> check_7z_folders(const SevenZipStreams& streams,
                                                  std::uint64_t memory_limit) {
    for (const auto& folder : streams.folders) {
        MemoryBudget budget{memory_limit};
        if (auto r = FolderBuilder(streams, folder, false, budget, nullptr, nullptr, true).build();
            !r)
            return std::unexpected(r.error());
    }
    return {};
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
                            MemoryBudget& budget, const InputReleaser* releaser, WindowPool* pool,
                            const std::atomic<bool>* start_worker) {
    return FolderBuilder(streams, streams.folders[folder], threaded, budget, releaser, pool, false,
                         start_worker)
        .build();
}

}  // namespace quenlet::codec
