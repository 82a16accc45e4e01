// Builds the decoder chain of one folder from its coder graph: Copy, LZMA,
// LZMA2 and BCJ (x86) chained in any order and depth, BCJ2 with each of its
// four inputs a packed stream or such a chain.
#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <optional>

#include "codec/lzma/filter_sources.h"
#include "codec/lzma/lzma2_decoder.h"
#include "codec/lzma/threaded_source.h"
#include "codec/sevenz/sevenz_archive.h"
#include "text/ascii.h"

namespace quenlet::codec {
namespace {

enum class Method { copy, lzma, lzma2, bcj_x86, bcj2, aes, other };

Method classify(std::span<const std::uint8_t> id) {
    const auto is = [&](std::initializer_list<std::uint8_t> bytes) {
        return std::ranges::equal(id, bytes);
    };
    if (is({0x00})) return Method::copy;
    if (is({0x21})) return Method::lzma2;
    if (is({0x03, 0x01, 0x01})) return Method::lzma;
    if (is({0x03, 0x03, 0x01, 0x03})) return Method::bcj_x86;
    if (is({0x03, 0x03, 0x01, 0x1B})) return Method::bcj2;
    if (is({0x06, 0xF1, 0x07, 0x01})) return Method::aes;
    return Method::other;
}

std::string method_hex(std::span<const std::uint8_t> id) {
    std::string out;
    for (const std::uint8_t b : id) {
        out += text::hex_digit(b >> 4, true);
        out += text::hex_digit(b, true);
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

std::string method_name(std::span<const std::uint8_t> id) {
    const std::string hex = method_hex(id);
    for (const auto& m : kMethodNames)
        if (hex == m.hex) return std::string(m.name) + " (" + hex + ")";
    return hex;
}

std::unexpected<ReaderFailure> fails(ReaderError kind, std::string detail = {}) {
    return std::unexpected(ReaderFailure{kind, std::move(detail)});
}

// Main streams of at least this size are decoded on a worker thread.
constexpr std::uint64_t kThreadThreshold = std::uint64_t{1} << 20;

// Walks a folder's coder graph from its result back to the pack streams and
// writes down the tree it finds, refusing what cannot be read from the header
// alone (layout, properties, memory). Where a decode thread's room is given
// up for the memory limit is decided here once.
class FolderPlanner {
  public:
    FolderPlanner(const SevenZipStreams& streams, const SevenZipFolder& folder, bool decode_thread,
                  std::uint64_t memory_left)
        : streams_(streams), folder_(folder), decode_thread_(decode_thread), budget_{memory_left} {
        std::size_t in = 0, out = 0;
        for (const auto& coder : folder.coders) {
            first_in_.push_back(in);
            first_out_.push_back(out);
            in += coder.inputs;
            out += coder.outputs;
        }
        used_.assign(folder.coders.size(), false);
    }

    std::expected<FolderPlan, ReaderFailure> plan() && {
        for (const auto& coder : folder_.coders)
            if (classify(coder.method) == Method::aes) return fails(ReaderError::encrypted);
        auto root = coder_output(folder_.main_output, true);
        if (!root) return std::unexpected(root.error());
        // A coder that feeds nothing the folder delivers: not a layout we read.
        if (std::find(used_.begin(), used_.end(), false) != used_.end())
            return fails(ReaderError::unsupported_layout);
        plan_.memory = memory_left_ - budget_.left;
        return std::move(plan_);
    }

  private:
    using NodeResult = std::expected<std::size_t, ReaderFailure>;
    using Kind = FolderPlan::Kind;
    using Whole = FolderPlan::Whole;

    std::size_t add(FolderPlan::Node node) {
        plan_.nodes.push_back(std::move(node));
        return plan_.nodes.size() - 1;
    }

    std::size_t coder_of_output(std::size_t out) const {
        std::size_t c = 0;
        while (c + 1 < first_out_.size() && first_out_[c + 1] <= out) ++c;
        return c;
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

    std::size_t packed_node(std::span<const std::uint8_t> bytes, Whole whole) {
        FolderPlan::Node node;
        node.kind = Kind::packed;
        node.size = bytes.size();
        node.whole = whole;
        node.packed = bytes;
        return add(node);
    }

    // An input read as a stream.
    NodeResult input(std::size_t in, bool main_path) {
        if (auto packed = packed_input(in)) return packed_node(*packed, Whole::no);
        if (auto out = bound_output(in)) return coder_output(*out, main_path);
        return fails(ReaderError::malformed, "unconnected coder input");
    }

    // An input a decoder needs whole in memory.
    NodeResult whole_input(std::size_t in) {
        if (auto packed = packed_input(in)) return packed_node(*packed, Whole::in_place);
        const auto out = bound_output(in);
        if (!out) return fails(ReaderError::malformed, "unconnected coder input");
        const std::uint64_t size = folder_.unpacked_sizes[*out];
        const std::size_t c = coder_of_output(*out);
        const SevenZipCoder& coder = folder_.coders[c];
        const Method method = classify(coder.method);
        const bool simple = coder.inputs == 1 && coder.outputs == 1;
        // Copy of a packed stream of the same size: still the archive's bytes.
        if (!used_[c] && method == Method::copy && simple) {
            const auto packed = packed_input(first_in_[c]);
            if (packed && packed->size() == size) {
                used_[c] = true;
                return packed_node(*packed, Whole::in_place);
            }
        }
        // LZMA or LZMA2 wanted whole: decoded into a window that holds all of
        // it and then serves as the bytes, rather than a window and a copy.
        if (!used_[c] && (method == Method::lzma || method == Method::lzma2) && simple) {
            used_[c] = true;
            return window_node(c, size, Whole::window, false);
        }
        if (!budget_.take(size) || size > SIZE_MAX) return fails(ReaderError::memory_limit);
        auto node = coder_output(*out, false);
        if (!node) return node;
        plan_.nodes[*node].whole = Whole::buffer;
        plan_.nodes[*node].memory += size;
        return node;
    }

    // LZMA or LZMA2 coder `c`, `size` bytes out. `whole`: the window holds the
    // entire output (it never wraps). Otherwise a main-path stream of some
    // size may be decoded on a thread of its own, with its window that much
    // larger; that room is only taken where the budget can spare it, so the
    // limit accepts what a run without threads accepts.
    NodeResult window_node(std::size_t c, std::uint64_t size, Whole whole, bool main_path) {
        const SevenZipCoder& coder = folder_.coders[c];
        const bool lzma2 = classify(coder.method) == Method::lzma2;
        auto packed = whole_input(first_in_[c]);
        if (!packed) return packed;
        std::size_t slack = 0;
        if (whole == Whole::window) {
            if (size > budget_.left) return fails(ReaderError::memory_limit);
            slack = static_cast<std::size_t>(size);
        } else if (main_path && decode_thread_ && size >= kThreadThreshold) {
            slack = 4 * WindowSource::kPieceSize;
            auto window = plan_lzma_window(lzma2, coder.properties, size, slack);
            if (window && window->memory() > budget_.left) slack = 0;
        }
        auto window = plan_lzma_window(lzma2, coder.properties, size, slack);
        if (!window) return std::unexpected(window.error());
        if (!budget_.take(window->memory()) || window->window > SIZE_MAX)
            return fails(ReaderError::memory_limit);
        FolderPlan::Node node;
        node.kind = Kind::lzma;
        node.coder = c;
        node.size = size;
        node.whole = whole;
        node.memory = window->memory();
        node.window = *window;
        node.properties = coder.properties;
        node.decode_thread = whole == Whole::no && slack != 0;
        // Only windows of the main path are pooled: they are the large ones,
        // and a small side window must not take and cut down a large kept one
        // the main stream is about to ask for.
        node.pooled = main_path;
        node.inputs[0] = *packed;
        return add(node);
    }

    NodeResult coder_output(std::size_t out, bool main_path) {
        const std::size_t c = coder_of_output(out);
        if (used_[c]) return fails(ReaderError::unsupported_layout);
        used_[c] = true;
        const SevenZipCoder& coder = folder_.coders[c];
        const std::size_t in0 = first_in_[c];
        const std::uint64_t size = folder_.unpacked_sizes[out];
        const bool simple = coder.inputs == 1 && coder.outputs == 1;
        FolderPlan::Node node;
        node.coder = c;
        node.size = size;
        switch (classify(coder.method)) {
            case Method::copy: {
                if (!simple) return fails(ReaderError::unsupported_layout);
                // A stored stream is its packed bytes: sizes that differ are
                // damage the header already shows, refused before any writing.
                if (const auto packed = packed_input(in0); packed && packed->size() != size)
                    return fails(ReaderError::malformed,
                                 "stored stream of " + std::to_string(packed->size()) +
                                     " bytes declared as " + std::to_string(size));
                auto inner = input(in0, main_path);
                if (!inner) return inner;
                node.kind = Kind::copy;
                node.inputs[0] = *inner;
                return add(node);
            }
            case Method::lzma:
            case Method::lzma2:
                if (!simple) return fails(ReaderError::unsupported_layout);
                return window_node(c, size, Whole::no, main_path);
            case Method::bcj_x86: {
                if (!simple) return fails(ReaderError::unsupported_layout);
                auto inner = input(in0, main_path);
                if (!inner) return inner;
                node.kind = Kind::bcj_x86;
                node.inputs[0] = *inner;
                return add(node);
            }
            case Method::bcj2: {
                if (coder.inputs != 4 || coder.outputs != 1)
                    return fails(ReaderError::unsupported_layout);
                // The call, jump and range streams are read whole. They are
                // planned first, so the main stream's optional decode-thread
                // room only comes out of what they leave.
                node.kind = Kind::bcj2;
                for (std::size_t k = 1; k < 4; ++k) {
                    auto side = whole_input(in0 + k);
                    if (!side) return side;
                    node.inputs[k] = *side;
                }
                auto main = input(in0, main_path);
                if (!main) return main;
                node.inputs[0] = *main;
                return add(node);
            }
            case Method::aes:
            case Method::other:
                break;
        }
        return fails(ReaderError::unsupported_method, method_name(coder.method));
    }

    const SevenZipStreams& streams_;
    const SevenZipFolder& folder_;
    bool decode_thread_;
    MemoryBudget budget_;
    std::uint64_t memory_left_ = budget_.left;
    std::vector<std::size_t> first_in_;
    std::vector<std::size_t> first_out_;
    std::vector<bool> used_;
    FolderPlan plan_;
};

// Makes the decoder chain a checked plan describes.
class FolderBuilder {
  public:
    FolderBuilder(const FolderPlan& plan, const InputReleaser* releaser, WindowPool* pool,
                  const std::atomic<bool>* start_worker, const DecodeThreadObserver* observer)
        : plan_(plan),
          releaser_(releaser),
          pool_(pool),
          start_worker_(start_worker),
          observer_(observer) {}

    SourceResult build() { return stream(plan_.nodes.size() - 1); }

  private:
    using Kind = FolderPlan::Kind;
    using Whole = FolderPlan::Whole;

    // A decoder's whole input in one piece: archive bytes read in place, or
    // an inner coder's output decoded into memory (held by `owner`).
    struct Contiguous {
        std::span<const std::uint8_t> bytes;
        InputOwner owner;
    };

    SourceResult stream(std::size_t n) {
        const FolderPlan::Node& node = plan_.nodes[n];
        switch (node.kind) {
            case Kind::packed:
                return make_copy_source(node.packed);
            case Kind::copy: {
                auto inner = stream(node.inputs[0]);
                if (!inner) return inner;
                return make_exact_source(std::move(*inner), node.size);
            }
            case Kind::lzma: {
                auto source = window_source(node);
                if (!source) return std::unexpected(source.error());
                if (node.decode_thread)
                    return make_threaded_source(std::move(*source), node.size, start_worker_,
                                                observer_);
                return std::unique_ptr<ByteSource>(std::move(*source));
            }
            case Kind::bcj_x86: {
                auto inner = stream(node.inputs[0]);
                if (!inner) return inner;
                return make_bcj_x86_source(std::move(*inner));
            }
            case Kind::bcj2: {
                // The main stream first: when its decode thread starts at
                // once, it decodes while this thread reads the side streams.
                auto main = stream(node.inputs[0]);
                if (!main) return main;
                Contiguous side[3];
                for (std::size_t k = 0; k < 3; ++k) {
                    auto bytes = whole(node.inputs[k + 1]);
                    if (!bytes) return std::unexpected(bytes.error());
                    side[k] = std::move(*bytes);
                }
                return make_bcj2_source(std::move(*main), side[0].bytes, side[1].bytes,
                                        side[2].bytes, node.size,
                                        {side[0].owner, side[1].owner, side[2].owner});
            }
        }
        return fails(ReaderError::unsupported_layout);
    }

    std::expected<Contiguous, ReaderFailure> whole(std::size_t n) {
        const FolderPlan::Node& node = plan_.nodes[n];
        if (node.whole == Whole::in_place) return Contiguous{node.packed, nullptr};
        if (node.whole == Whole::window) {
            auto source = window_source(node);
            if (!source) return std::unexpected(source.error());
            for (;;) {
                auto piece = (*source)->next();
                if (!piece) return fails(piece.error());
                if (piece->empty()) break;
            }
            auto window = std::make_shared<const WindowBuffer>((*source)->take_window());
            return Contiguous{std::span<const std::uint8_t>(window->data(), node.size), window};
        }
        auto source = stream(n);
        if (!source) return std::unexpected(source.error());
        auto bytes = read_all(**source, node.size);
        if (!bytes) return fails(bytes.error());
        auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
        return Contiguous{std::span<const std::uint8_t>(*owner), owner};
    }

    WindowSourceResult window_source(const FolderPlan::Node& node) {
        auto packed = whole(node.inputs[0]);
        if (!packed) return std::unexpected(packed.error());
        // Only the archive's own bytes are worth telling the releaser about.
        const InputReleaser* releaser = packed->owner ? nullptr : releaser_;
        return make_lzma_source(node.window, node.properties, packed->bytes, node.size,
                                node.pooled ? pool_ : nullptr, releaser, packed->owner);
    }

    const FolderPlan& plan_;
    const InputReleaser* releaser_;
    WindowPool* pool_;
    const std::atomic<bool>* start_worker_;
    const DecodeThreadObserver* observer_;
};

}  // namespace

std::expected<FolderPlan, ReaderFailure> plan_folder(const SevenZipStreams& streams,
                                                     std::size_t folder, bool decode_thread,
                                                     std::uint64_t memory_left) {
    return FolderPlanner(streams, streams.folders[folder], decode_thread, memory_left).plan();
}

std::uint64_t folder_memory(const SevenZipStreams& streams, std::size_t folder, bool decode_thread,
                            std::uint64_t writer_memory) {
    auto plan = plan_folder(streams, folder, decode_thread, UINT64_MAX);
    if (!plan) return UINT64_MAX;
    return plan->memory > UINT64_MAX - writer_memory ? UINT64_MAX : plan->memory + writer_memory;
}

std::expected<void, std::string> check_7z_folders(const SevenZipStreams& streams,
                                                  std::uint64_t memory_limit) {
    for (std::size_t f = 0; f < streams.folders.size(); ++f)
        if (auto plan = plan_folder(streams, f, false, memory_limit); !plan)
            return std::unexpected(plan.error().text());
    return {};
}

std::expected<void, std::string> check_7z_methods(const SevenZipStreams& streams) {
    // Encryption first: with a password-protected archive the other coders
    // do not matter until the password question is settled.
    for (const auto& folder : streams.folders)
        for (const auto& coder : folder.coders)
            if (classify(coder.method) == Method::aes)
                return std::unexpected(error_text(ReaderError::encrypted));
    for (const auto& folder : streams.folders)
        for (const auto& coder : folder.coders)
            if (classify(coder.method) == Method::other)
                return std::unexpected(
                    error_text(ReaderError::unsupported_method, method_name(coder.method)));
    return {};
}

SourceResult open_7z_folder(const SevenZipStreams& streams, std::size_t folder, bool decode_thread,
                            MemoryBudget& budget, const InputReleaser* releaser, WindowPool* pool,
                            const std::atomic<bool>* start_worker,
                            const DecodeThreadObserver* observer) {
    auto plan = plan_folder(streams, folder, decode_thread, budget.left);
    if (!plan) return std::unexpected(plan.error());
    // The plan fits what is left, so this cannot refuse.
    if (!budget.take(plan->memory)) return fails(ReaderError::memory_limit);
    return FolderBuilder(*plan, releaser, pool, start_worker, observer).build();
}

}  // namespace quenlet::codec
