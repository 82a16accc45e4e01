// Extraction: walks the entries in archive order and streams each folder's
// decoded bytes into the files it holds, one file after the other.
#include "codec/crc32.h"
#include "codec/sevenz/entry_path.h"
#include "codec/sevenz/sevenz.h"
#include "codec/sevenz/sevenz_archive.h"

#include <new>
#include <system_error>
#include <vector>

namespace quenlet::codec {
namespace {

// Reads consecutive files out of one folder's output.
class FolderReader {
  public:
    explicit FolderReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

    // Feeds the next `size` bytes to `writer`; returns their CRC-32.
    std::expected<std::uint32_t, std::string> copy(std::uint64_t size, FileWriter& writer,
                                                   const std::string& path) {
        std::uint32_t crc = 0;
        while (size != 0) {
            if (piece_.empty()) {
                auto piece = source_->next();
                if (!piece) {
                    if (piece.error() == kCorruptData)
                        return std::unexpected(std::string(kCorruptData) + " in '" + path + "'");
                    return std::unexpected(piece.error());
                }
                if (piece->empty())
                    return std::unexpected(std::string(kCorruptData) + " in '" + path + "'");
                piece_ = *piece;
            }
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, piece_.size()));
            crc = crc32_update(crc, piece_.data(), n);
            if (auto r = writer.write(piece_.first(n)); !r) return std::unexpected(r.error());
            piece_ = piece_.subspan(n);
            size -= n;
        }
        return crc;
    }

  private:
    std::unique_ptr<ByteSource> source_;
    std::span<const std::uint8_t> piece_;
};

Result extract_all(std::span<const std::uint8_t> image, ExtractSink& sink,
                   const ExtractOptions& options) {
    MemoryBudget header_budget{options.memory_limit};
    auto archive = read_7z_archive(image, header_budget);
    if (!archive) return std::unexpected(archive.error());

    // Every path is checked before the first byte is written.
    std::vector<std::string> paths(archive->entries.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (archive->entries[i].is_anti) continue;
        auto path = safe_entry_path(archive->entries[i].name);
        if (!path) return std::unexpected(path.error());
        paths[i] = std::move(*path);
    }

    const auto& folders = archive->streams.folders;
    std::size_t folder = 0;
    std::size_t taken = 0;  // files already read from `folder`
    std::unique_ptr<FolderReader> reader;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const SevenZipEntry& entry = archive->entries[i];
        const std::string& path = paths[i];
        if (entry.is_anti) continue;
        if (entry.is_directory) {
            if (auto r = sink.create_directory(path); !r) return r;
            continue;
        }
        auto writer = sink.open_file(path);
        if (!writer) return std::unexpected(writer.error());
        if (entry.has_data) {
            while (folder < folders.size() && taken == folders[folder].substreams) {
                ++folder;
                taken = 0;
                reader.reset();
            }
            if (folder == folders.size()) return std::unexpected("malformed header: missing data");
            if (!reader) {
                MemoryBudget budget{options.memory_limit};
                auto source = open_7z_folder(archive->streams, folder, options.use_threads, budget,
                                             &options.release_input);
                if (!source) return std::unexpected(source.error());
                reader = std::make_unique<FolderReader>(std::move(*source));
            }
            ++taken;
            auto crc = reader->copy(entry.size, **writer, path);
            if (!crc) return std::unexpected(crc.error());
            if (entry.crc && *crc != *entry.crc)
                return std::unexpected("checksum mismatch in '" + path + "'");
        }
        if (auto r = (*writer)->finish(); !r) return r;
    }
    return {};
}

}  // namespace

Result extract_7z(std::span<const std::uint8_t> image, ExtractSink& sink,
                  const ExtractOptions& options) {
    // Every large allocation is budgeted first; these only catch what the
    // system itself refuses (memory, a thread).
    try {
        return extract_all(image, sink, options);
    } catch (const std::bad_alloc&) {
        return std::unexpected(kMemoryLimit);
    } catch (const std::system_error& e) {
        return std::unexpected(std::string("system error: ") + e.what());
    }
}

}  // namespace quenlet::codec
