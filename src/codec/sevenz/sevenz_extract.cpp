// Extraction: walks the entries in archive order and streams each folder's
// decoded bytes into the files it holds, one file after the other. Folders
// are independent, so with more than one they are decoded on several threads
// at once; the outcome is the one a walk in archive order would give.
#include "codec/crc32.h"
#include "codec/sevenz/entry_path.h"
#include "codec/sevenz/name_case.h"
#include "codec/sevenz/sevenz.h"
#include "codec/sevenz/sevenz_archive.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quenlet::codec {
namespace {

constexpr std::size_t kNone = SIZE_MAX;

// Damage found by a decoder, named by the file being written when it showed.
std::string in_file(const ReaderFailure& failure, const std::string& path) {
    if (failure.kind == ReaderError::corrupt_data)
        return error_text(ReaderError::corrupt_file, path);
    return failure.text();
}

// Reads consecutive files out of one folder's output, opened with the first.
class FolderReader {
  public:
    using Open = std::function<SourceResult()>;
    explicit FolderReader(Open open) : open_(std::move(open)) {}

    // Feeds the next `size` bytes to `writer`; returns their CRC-32. Gives up
    // between pieces once `cancelled` says so. `last`: they are the last the
    // folder holds, so its stream must end there; damage at its end belongs
    // to this file.
    template <class Cancelled>
    std::expected<std::uint32_t, std::string> copy(std::uint64_t size, FileWriter& writer,
                                                   const std::string& path, bool last,
                                                   Cancelled cancelled) {
        if (!source_) {
            auto source = open_();
            if (!source) return std::unexpected(in_file(source.error(), path));
            source_ = std::move(*source);
        }
        std::uint32_t crc = 0;
        while (size != 0) {
            if (cancelled()) return std::unexpected(error_text(ReaderError::cancelled));
            if (piece_.empty()) {
                auto piece = source_->next();
                if (!piece) return std::unexpected(in_file({piece.error(), {}}, path));
                if (piece->empty())
                    return std::unexpected(in_file({ReaderError::corrupt_data, {}}, path));
                piece_ = *piece;
            }
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, piece_.size()));
            crc = crc32_update(crc, piece_.data(), n);
            if (auto r = writer.write(piece_.first(n)); !r) return std::unexpected(r.error());
            piece_ = piece_.subspan(n);
            size -= n;
        }
        if (last) {
            auto end = piece_.empty() ? source_->next() : Piece{piece_};
            if (!end) return std::unexpected(in_file({end.error(), {}}, path));
            if (!end->empty())
                return std::unexpected(in_file({ReaderError::corrupt_data, {}}, path));
        }
        return crc;
    }

  private:
    Open open_;
    std::unique_ptr<ByteSource> source_;
    std::span<const std::uint8_t> piece_;
};

// An opened file's content: its bytes out of `folder` (null when no folder
// feeds it), checked against its CRC-32, then the file closed.
template <class Cancelled>
Result fill_file(FileWriter& writer, const SevenZipEntry& entry, FolderReader* folder,
                 bool last_in_folder, Cancelled cancelled) {
    const std::string& path = entry.name;
    if (entry.has_data) {
        if (folder == nullptr)
            return std::unexpected(error_text(ReaderError::malformed, "missing data"));
        auto crc = folder->copy(entry.size, writer, path, last_in_folder, cancelled);
        if (!crc) return std::unexpected(crc.error());
        if (entry.crc && *crc != *entry.crc)
            return std::unexpected(error_text(ReaderError::file_crc, path));
    }
    return writer.finish();
}

// Writes one file entry. A file that fails once opened holds no content the
// archive names, and how much of it was written depends on how the decoding
// was cut up: it is closed and removed, so every path leaves the same.
template <class Cancelled>
Result write_file_entry(ExtractSink& sink, const SevenZipEntry& entry, FolderReader* folder,
                        bool last_in_folder, Cancelled cancelled) {
    auto writer = sink.open_file(entry.name);
    if (!writer) return std::unexpected(writer.error());
    Result filled = fill_file(**writer, entry, folder, last_in_folder, cancelled);
    if (!filled) {
        writer->reset();
        (void)sink.remove_file(entry.name);
    }
    return filled;
}

// Which entries each folder feeds, in archive order; the rest (folders, empty
// files, files whose data is missing) need no decoding.
struct Plan {
    struct Folder {
        std::size_t index;       // in the archive
        std::size_t first;       // its entries: in `entries`, from here
        std::size_t count;       //   this many
        std::uint64_t size = 0;  // bytes of its files
    };
    std::vector<Folder> folders;
    std::vector<std::size_t> entries;  // of the folders, one folder after the other
    std::vector<std::size_t> loose;
    std::vector<std::size_t> folder_of;  // per entry: in `folders`, or kNone

    std::span<const std::size_t> entries_of(std::size_t f) const {
        return std::span(entries).subspan(folders[f].first, folders[f].count);
    }
};

Plan make_plan(const SevenZipArchive& archive) {
    Plan plan;
    plan.folder_of.assign(archive.entries.size(), kNone);
    // Sized once: an archive may hold a hundred thousand entries.
    plan.folders.reserve(archive.streams.folders.size());
    plan.entries.reserve(archive.streams.substream_sizes.size());
    plan.loose.reserve(archive.entries.size() -
                       std::min(archive.entries.size(), archive.streams.substream_sizes.size()));
    const auto& folders = archive.streams.folders;
    std::size_t folder = 0;
    std::size_t taken = 0;
    for (std::size_t i = 0; i < archive.entries.size(); ++i) {
        const SevenZipEntry& entry = archive.entries[i];
        if (entry.is_anti) continue;
        if (entry.is_directory || !entry.has_data) {
            plan.loose.push_back(i);
            continue;
        }
        while (folder < folders.size() && taken == folders[folder].substreams) {
            ++folder;
            taken = 0;
        }
        if (folder == folders.size()) {
            plan.loose.push_back(i);
            continue;
        }
        if (taken == 0) plan.folders.push_back({folder, plan.entries.size(), 0});
        plan.entries.push_back(i);
        ++plan.folders.back().count;
        plan.folders.back().size += entry.size;
        plan.folder_of[i] = plan.folders.size() - 1;
        ++taken;
    }
    return plan;
}

FolderReader::Open folder_opener(const SevenZipStreams& streams, std::size_t folder,
                                 bool decode_thread, const ExtractOptions& options,
                                 WindowPool& pool, const std::atomic<bool>* start_worker) {
    return [&streams, folder, decode_thread, &options, &pool, start_worker] {
        MemoryBudget budget{options.memory_limit};
        return open_7z_folder(streams, folder, decode_thread, budget, &options.release_input, &pool,
                              start_worker, &options.decode_thread_started);
    };
}

// Everything on the calling thread, in archive order.
Result extract_serial(const SevenZipArchive& archive, const Plan& plan, ExtractSink& sink,
                      const ExtractOptions& options, WindowPool& pool) {
    std::size_t current = kNone;  // in plan.folders
    std::unique_ptr<FolderReader> reader;
    for (std::size_t i = 0; i < archive.entries.size(); ++i) {
        const SevenZipEntry& entry = archive.entries[i];
        if (entry.is_anti) continue;
        if (entry.is_directory) {
            if (auto r = sink.create_directory(entry.name); !r) return r;
            continue;
        }
        const std::size_t f = plan.folder_of[i];
        if (f != kNone && f != current) {
            // The folder before gives its window back before the next one asks.
            reader.reset();
            reader = std::make_unique<FolderReader>(folder_opener(
                archive.streams, plan.folders[f].index, options.parallel, options, pool, nullptr));
            current = f;
        }
        const bool last = f != kNone && plan.entries_of(f).back() == i;
        if (auto r = write_file_entry(sink, entry, f == kNone ? nullptr : reader.get(), last,
                                      [] { return false; });
            !r)
            return r;
    }
    return {};
}

// Two entries naming one file would be written at the same time, so such
// archives keep the one-after-the-other order. Names are compared as
// Windows compares them, whatever the platform.
bool has_duplicate_files(const SevenZipArchive& archive) {
    std::vector<NamedEntry> entries;
    for (const SevenZipEntry& entry : archive.entries)
        if (!entry.is_anti) entries.push_back({entry.name, entry.is_directory});
    return find_windows_clash(entries).has_value();
}

// Folders decoded on several threads. A failure at entry N stops work on
// entries after N, but entries before N are still finished, so the failure
// reported is the first one in archive order: the one a serial walk reports.
// What entries after N made meanwhile is removed once every thread is done.
class ConcurrentRun {
  public:
    ConcurrentRun(const SevenZipArchive& archive, Plan plan, ExtractSink& sink,
                  const ExtractOptions& options, WindowPool& pool,
                  std::vector<std::string> existing_folders)
        : archive_(archive),
          plan_(std::move(plan)),
          sink_(sink),
          options_(options),
          pool_(pool),
          existing_folders_(std::move(existing_folders)),
          started_(archive.entries.size(), 0),
          start_worker_(plan_.folders.size()) {
        for (std::size_t f = 0; f < plan_.folders.size(); ++f) {
            needs_.push_back(folder_memory(archive_.streams, plan_.folders[f].index,
                                           options_.parallel, options_.writer_memory));
            order_.push_back(f);
            const std::uint64_t size = plan_.folders[f].size;
            unfinished_ += std::min(size, UINT64_MAX - unfinished_);
        }
        // Largest first: the small folders then fill in beside the long ones
        // instead of one large folder running alone at the end.
        std::stable_sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
            return plan_.folders[a].size > plan_.folders[b].size;
        });
    }

    Result run(unsigned threads) {
        threads_ = threads;
        std::vector<std::thread> workers;
        // Joined on every way out, including a failure to start a thread.
        struct Joiner {
            std::vector<std::thread>& threads;
            ~Joiner() {
                for (auto& t : threads) t.join();
            }
        } joiner{workers};
        const std::size_t wanted = std::min<std::size_t>(threads, plan_.folders.size()) - 1;
        try {
            for (std::size_t k = 0; k < wanted; ++k) workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer helpers: this thread takes the folders they would have.
        }
        std::size_t entry = 0;
        guarded(entry, [&] { write_loose(entry); });
        work();
        for (auto& t : workers) t.join();
        workers.clear();
        if (failed_entry_ == kNone) return {};
        undo_after(failed_entry_);
        return std::unexpected(error_);
    }

  private:
    // With the lock held: whether every folder has been started or skipped.
    bool none_left() {
        while (next_ != order_.size() && stopped(plan_.entries_of(order_[next_]).front())) ++next_;
        return next_ == order_.size();
    }

    // With the lock held, once none is left to start: the cores the finished
    // folders leave go to decode threads of the ones still running, so both
    // cores work until the last byte, and never more threads decode than
    // there are cores.
    void hand_out_cores() {
        for (const std::size_t f : running_folders_) {
            if (running_ + decode_threads_ >= threads_) return;
            if (start_worker_[f].load(std::memory_order_relaxed)) continue;
            start_worker_[f].store(true, std::memory_order_release);
            ++decode_threads_;
        }
    }

    // With the lock held, `planned` just taken: whether it is at least twice
    // the size of all the other folders not yet finished together. Its main
    // stream alone then takes longer than everything else shared over the
    // remaining cores, so it is decoded on a core of its own from the start,
    // while its reader (filters, checksums, writing: a small part of the
    // work) shares the other cores with the small folders.
    bool dominates(std::size_t planned) const {
        const std::uint64_t size = plan_.folders[planned].size;
        return size / 2 >= unfinished_ - std::min(size, unfinished_);
    }

    bool stopped(std::size_t entry) const {
        return entry > stop_at_.load(std::memory_order_acquire);
    }

    void fail(std::size_t entry, std::string error) {
        {
            std::lock_guard lock(mutex_);
            if (entry >= failed_entry_) return;
            failed_entry_ = entry;
            error_ = std::move(error);
            stop_at_.store(entry, std::memory_order_release);
        }
        changed_.notify_all();
    }

    // Nothing thrown may leave a worker thread: it becomes the failure of the
    // entry being written.
    template <class Body>
    void guarded(const std::size_t& entry, Body body) {
        try {
            body();
        } catch (const std::bad_alloc&) {
            fail(entry, error_text(ReaderError::memory_limit));
        } catch (const std::system_error& e) {
            fail(entry, error_text(ReaderError::system, e.what()));
        }
    }

    void write_loose(std::size_t& current) {
        for (const std::size_t i : plan_.loose) {
            current = i;
            if (stopped(i)) return;
            const SevenZipEntry& entry = archive_.entries[i];
            started_[i] = 1;
            if (entry.is_directory) {
                if (auto r = sink_.create_directory(entry.name); !r) return fail(i, r.error());
                continue;
            }
            if (auto r = write_file_entry(sink_, entry, nullptr, false, [] { return false; }); !r)
                return fail(i, r.error());
        }
    }

    // Takes folders, largest first, while the memory they need fits next to
    // the folders in flight; one folder always runs, whatever it needs.
    void work() {
        for (;;) {
            std::size_t planned = 0;
            bool own_thread = false;
            {
                std::unique_lock lock(mutex_);
                // Folders whose first entry lies past a failure are skipped.
                const auto done = [this] { return none_left(); };
                const auto fits = [this](std::size_t f) {
                    return needs_[f] <=
                           options_.memory_limit - std::min(in_flight_, options_.memory_limit);
                };
                changed_.wait(lock, [&] { return done() || running_ == 0 || fits(order_[next_]); });
                if (done()) {
                    // No folder is left to start, so no window kept for one
                    // will be asked for: it would only add to the peak while
                    // the last folders run.
                    pool_.release();
                    return;
                }
                planned = order_[next_++];
                in_flight_ += std::min(needs_[planned], options_.memory_limit);
                ++running_;
                running_folders_.push_back(planned);
                // A folder gets a decode thread of its own at once when no
                // other folder can run beside it, or when it sets the wall
                // time anyway (dominates). Otherwise that thread would compete
                // for the cores the folders already share; left alone later,
                // it gets one then (hand_out_cores).
                own_thread =
                    (running_ == 1 && (done() || !fits(order_[next_]))) || dominates(planned);
                if (own_thread) {
                    start_worker_[planned].store(true, std::memory_order_relaxed);
                    ++decode_threads_;
                }
            }
            std::size_t entry = plan_.entries_of(planned).front();
            guarded(entry, [&] { write_folder(planned, own_thread, entry); });
            {
                std::lock_guard lock(mutex_);
                in_flight_ -= std::min(needs_[planned], options_.memory_limit);
                unfinished_ -= std::min(plan_.folders[planned].size, unfinished_);
                --running_;
                std::erase(running_folders_, planned);
                if (start_worker_[planned].load(std::memory_order_relaxed)) --decode_threads_;
                if (none_left()) hand_out_cores();
            }
            changed_.notify_all();
        }
    }

    // `own_thread`: its decode thread starts at once; otherwise once
    // hand_out_cores() gives it one.
    void write_folder(std::size_t planned, bool own_thread, std::size_t& entry) {
        FolderReader reader(folder_opener(archive_.streams, plan_.folders[planned].index, true,
                                          options_, pool_,
                                          own_thread ? nullptr : &start_worker_[planned]));
        const std::span<const std::size_t> entries = plan_.entries_of(planned);
        for (const std::size_t i : entries) {
            entry = i;
            if (stopped(i)) return;
            started_[i] = 1;
            if (auto r = write_file_entry(sink_, archive_.entries[i], &reader, i == entries.back(),
                                          [this, i] { return stopped(i); });
                !r)
                return fail(i, r.error());
        }
    }

    // Removes what entries after `failed` made: their files, then the folders
    // they named or made as parents, deepest first, unless an entry up to
    // `failed` needs the folder too or it was there before the run. Errors
    // here are not reported: the failure the caller must see is the one that
    // ended the run.
    void undo_after(std::size_t failed) {
        const auto add_parents = [](std::vector<std::string>& to, const std::string& path) {
            for (std::size_t slash = path.find('/'); slash != std::string::npos;
                 slash = path.find('/', slash + 1))
                to.push_back(path.substr(0, slash));
        };
        std::vector<std::string> kept = existing_folders_;
        std::vector<std::string> made;
        for (std::size_t i = 0; i < archive_.entries.size(); ++i) {
            const SevenZipEntry& entry = archive_.entries[i];
            if (entry.is_anti || (i > failed && !started_[i])) continue;
            auto& to = i <= failed ? kept : made;
            if (entry.is_directory) to.push_back(entry.name);
            add_parents(to, entry.name);
            if (i > failed && !entry.is_directory) (void)sink_.remove_file(entry.name);
        }
        // By upper-cased name: a made folder whose name only the case sets
        // apart from a kept one is that folder where the destination folds
        // case, and another one where it does not; the sink says which.
        std::vector<std::pair<std::string, std::string>> keep;
        for (std::string& path : kept) keep.emplace_back(upcase_name(path), std::move(path));
        std::sort(keep.begin(), keep.end());
        const auto kept_as = [&](const std::string& path) {
            const auto twins = std::equal_range(
                keep.begin(), keep.end(), std::pair{upcase_name(path), std::string()},
                [](const auto& a, const auto& b) { return a.first < b.first; });
            return std::any_of(twins.first, twins.second, [&](const auto& twin) {
                return twin.second == path || sink_.same_folder(path, twin.second);
            });
        };
        const auto depth = [](const std::string& path) {
            return std::count(path.begin(), path.end(), '/');
        };
        std::sort(made.begin(), made.end(), [&](const std::string& a, const std::string& b) {
            return depth(a) != depth(b) ? depth(a) > depth(b) : a < b;
        });
        made.erase(std::unique(made.begin(), made.end()), made.end());
        for (const std::string& path : made)
            if (!kept_as(path)) (void)sink_.remove_empty_directory(path);
    }

    const SevenZipArchive& archive_;
    const Plan plan_;
    ExtractSink& sink_;
    const ExtractOptions& options_;
    WindowPool& pool_;
    const std::vector<std::string> existing_folders_;
    std::vector<std::uint64_t> needs_;
    std::vector<std::size_t> order_;  // the folders of plan_ in the order they start
    // Per entry: handed to the sink. Each is set by the one thread that
    // writes the entry and read once all threads are joined.
    std::vector<std::uint8_t> started_;
    // Per folder of plan_: set when its main stream is to be decoded on a
    // thread of its own.
    std::vector<std::atomic<bool>> start_worker_;
    unsigned threads_ = 1;

    std::atomic<std::size_t> stop_at_{kNone};  // entries after it are not started
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t failed_entry_ = kNone;
    std::string error_;
    std::size_t next_ = 0;  // in order_: the next folder to start
    std::uint64_t in_flight_ = 0;
    // Bytes of the folders not finished yet (saturating), started or not.
    std::uint64_t unfinished_ = 0;
    std::size_t running_ = 0;
    std::vector<std::size_t> running_folders_;  // in plan_
    std::size_t decode_threads_ = 0;            // started or asked for, of running folders
};

// What of the destination the archive's entries name, asked before the
// run: its folders (entries and their parents) that exist already, or
// nothing when one of its files exists already. Such a file may only be
// replaced once every entry before it has succeeded, which only the
// one-after-the-other order promises.
// Each path is asked after its parent folder and only if that is there:
// nothing lies under a missing folder, so a fresh destination costs one
// question per top-level name, not one per entry.
std::optional<std::vector<std::string>> existing_folders(const SevenZipArchive& archive,
                                                         ExtractSink& sink) {
    // Each folder once, though many entries share it: views into the paths.
    std::unordered_map<std::string_view, bool> folders;
    // Whether the folder at `path`, whose parent has been asked, is there.
    const auto folder_there = [&](std::string_view path, bool parent_there) {
        const auto [it, added] = folders.try_emplace(path, false);
        if (added) it->second = parent_there && sink.exists(path);
        return it->second;
    };
    for (const SevenZipEntry& entry : archive.entries) {
        if (entry.is_anti) continue;
        const std::string_view path = entry.name;
        bool parent_there = true;
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1))
            parent_there = folder_there(path.substr(0, slash), parent_there);
        if (entry.is_directory) {
            folder_there(path, parent_there);
        } else if (parent_there && sink.exists(path)) {
            return std::nullopt;
        }
    }
    std::vector<std::string> there;
    for (const auto& [path, is_there] : folders)
        if (is_there) there.emplace_back(path);
    std::sort(there.begin(), there.end());
    return there;
}

Result extract_all(std::span<const std::uint8_t> image, ExtractSink& sink,
                   const ExtractOptions& options) {
    MemoryBudget header_budget{options.memory_limit};
    auto archive = read_7z_archive(image, header_budget);
    if (!archive) return std::unexpected(archive.error());
    if (auto r = check_7z_methods(archive->streams); !r) return r;
    if (auto r = check_7z_folders(archive->streams, options.memory_limit); !r) return r;

    // Every path and kind is checked before the first byte is written.
    // From here on an entry's name is its checked path.
    for (SevenZipEntry& entry : archive->entries) {
        if (entry.is_anti) continue;
        auto path = safe_entry_path(entry.name);
        if (!path) return std::unexpected(path.error());
        if (auto kind = check_entry_kind(entry.name, entry.attributes); !kind) return kind;
        entry.name = std::move(*path);
    }
    if (options.report_total) {
        std::uint64_t total = 0;
        for (const SevenZipEntry& entry : archive->entries)
            if (!entry.is_directory && !entry.is_anti)
                total = entry.size > UINT64_MAX - total ? UINT64_MAX : total + entry.size;
        options.report_total(total);
    }

    // A folder that follows another on the same thread takes over its window
    // instead of faulting in fresh pages.
    WindowPool pool;
    unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    if (!options.parallel) threads = 1;
    Plan plan = make_plan(*archive);
    if (threads > 1 && plan.folders.size() > 1 && !has_duplicate_files(*archive)) {
        if (auto existing = existing_folders(*archive, sink))
            return ConcurrentRun(*archive, std::move(plan), sink, options, pool,
                                 std::move(*existing))
                .run(threads);
    }
    return extract_serial(*archive, plan, sink, options, pool);
}

}  // namespace

bool ExtractSink::same_folder(std::string_view a, std::string_view b) {
    return upcase_name(a) == upcase_name(b);
}

Result extract_7z(std::span<const std::uint8_t> image, ExtractSink& sink,
                  const ExtractOptions& options) {
    // Every large allocation is budgeted first; these only catch what the
    // system itself refuses (memory, a thread).
    try {
        return extract_all(image, sink, options);
    } catch (const std::bad_alloc&) {
        return std::unexpected(error_text(ReaderError::memory_limit));
    } catch (const std::system_error& e) {
        return std::unexpected(error_text(ReaderError::system, e.what()));
    }
}

}  // namespace quenlet::codec
