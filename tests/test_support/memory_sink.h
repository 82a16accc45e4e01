// An extraction sink that keeps everything in memory, for the reader's tests
// on any system. Hooks let a test refuse a file, see which thread opens one,
// or hold writers back; the sink counts how many files are open at once
// and answers exists() from a set of paths, noting each question.
// Safe to use from several threads; read the fields once extraction has
// returned.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codec/sevenz/sevenz.h"

namespace quenlet::test_support {

class MemorySink final : public codec::ExtractSink {
  public:
    // Refuses to hold more than `cap` bytes in all.
    explicit MemorySink(std::size_t cap = std::size_t{64} << 20) : cap_(cap) {}

    // Runs first in open_file, on the opening thread; an error refuses the
    // file with that text.
    std::function<codec::Result(std::string_view path)> on_open;
    // Runs before each write, on the writing thread, outside the sink's lock.
    std::function<void()> on_write;

    std::map<std::string, std::vector<std::uint8_t>> files;
    std::vector<std::string> directories;
    std::vector<std::string> opened;  // in the order asked
    std::size_t total = 0;            // bytes written
    std::size_t max_open = 0;         // files open at once, at the most
    // Paths that exists() says are there already (set before the run), and
    // every path it was asked about.
    std::set<std::string> present;
    std::set<std::string> asked;

    // Waits up to `patience` until `count` files have been open at once.
    bool wait_for_open_files(std::size_t count, std::chrono::milliseconds patience) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return max_open >= count; });
    }

    codec::Result create_directory(std::string_view path) override {
        std::lock_guard lock(mutex_);
        directories.emplace_back(path);
        return {};
    }

    std::expected<std::unique_ptr<codec::FileWriter>, std::string> open_file(
        std::string_view path) override {
        if (on_open)
            if (auto allowed = on_open(path); !allowed) return std::unexpected(allowed.error());
        std::lock_guard lock(mutex_);
        opened.emplace_back(path);
        auto& data = files[std::string(path)];
        data.clear();
        max_open = std::max(max_open, ++open_);
        changed_.notify_all();
        return std::make_unique<File>(*this, data);
    }

    codec::Result remove_file(std::string_view path) override {
        std::lock_guard lock(mutex_);
        files.erase(std::string(path));
        return {};
    }

    bool exists(std::string_view path) override {
        std::lock_guard lock(mutex_);
        asked.emplace(path);
        return present.contains(std::string(path));
    }

    // Names are told apart by case, as on a POSIX disk.
    bool same_folder(std::string_view a, std::string_view b) override { return a == b; }

    // A folder that still holds a file or folder stays, as on a disk.
    codec::Result remove_empty_directory(std::string_view path) override {
        std::lock_guard lock(mutex_);
        const std::string prefix = std::string(path) + "/";
        for (const auto& [name, data] : files)
            if (name.starts_with(prefix)) return {};
        for (const auto& name : directories)
            if (name.starts_with(prefix)) return {};
        std::erase(directories, path);
        return {};
    }

  private:
    class File final : public codec::FileWriter {
      public:
        File(MemorySink& sink, std::vector<std::uint8_t>& data) : sink_(sink), data_(data) {}
        ~File() override {
            if (!closed_) sink_.close();
        }
        codec::Result write(std::span<const std::uint8_t> bytes) override {
            if (sink_.on_write) sink_.on_write();
            {
                std::lock_guard lock(sink_.mutex_);
                if (bytes.size() > sink_.cap_ - sink_.total)
                    return std::unexpected("output cap reached");
                sink_.total += bytes.size();
            }
            // Map nodes stay put, and no two writers share a path: this
            // file's bytes need no lock.
            data_.insert(data_.end(), bytes.begin(), bytes.end());
            return {};
        }
        codec::Result finish() override {
            closed_ = true;
            sink_.close();
            return {};
        }

      private:
        MemorySink& sink_;
        std::vector<std::uint8_t>& data_;
        bool closed_ = false;
    };

    void close() {
        std::lock_guard lock(mutex_);
        --open_;
    }

    std::size_t cap_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t open_ = 0;
};

}  // namespace quenlet::test_support
