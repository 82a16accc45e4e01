// Hand-off between the decoding worker and the reading thread.
//
// The worker publishes runs of its window in order; the reader releases each
// run when it asks for the next one. Before decoding another run the worker
// waits until writing it cannot reach bytes the reader still holds: a run
// written at stream offset T overwrites offsets before T + run - window.
//
// A source told to start its worker later decodes on the reader's thread
// until then; the worker takes over at the next run, from where the reader
// left the window.
#include "codec/lzma/threaded_source.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace quenlet::codec {
namespace {

std::atomic<std::uint64_t> started_at_open{0};
std::atomic<std::uint64_t> joined_mid_stream{0};
const std::atomic<bool> kNever{false};

class ThreadedSource final : public ByteSource {
  public:
    ThreadedSource(std::unique_ptr<WindowSource> inner, std::uint64_t total,
                   const std::atomic<bool>* start)
        : inner_(std::move(inner)), total_(total), start_(start) {
        if (start_ == nullptr) {
            worker_ = std::thread([this] { work(0); });
            started_at_open.fetch_add(1, std::memory_order_relaxed);
        }
    }

    ~ThreadedSource() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    Piece next() override {
        if (final_) return *final_;
        if (!worker_.joinable()) {
            if (!start_->load(std::memory_order_acquire)) return inline_next();
            // Every run handed out so far has been released by this call.
            released_ = taken_;
            try {
                worker_ = std::thread([this] { work(taken_); });
                joined_mid_stream.fetch_add(1, std::memory_order_relaxed);
            } catch (const std::system_error&) {
                // No thread to be had: this one keeps decoding.
                start_ = &kNever;
                return inline_next();
            }
        }
        std::unique_lock lock(mutex_);
        released_ += holding_;
        holding_ = 0;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !queue_.empty(); });
        Piece piece = std::move(queue_.front());
        queue_.pop_front();
        if (piece && !piece->empty()) {
            holding_ = piece->size();
        } else {
            final_ = piece;
        }
        return piece;
    }

  private:
    Piece inline_next() {
        Piece piece = inner_->next();
        if (!piece || piece->empty()) {
            final_ = piece;
        } else {
            taken_ += piece->size();
        }
        return piece;
    }

    void work(std::uint64_t published) {
        const std::uint64_t window = inner_->window_size();
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return stop_ || total_ <= window ||
                           released_ + window >= published + WindowSource::kPieceSize;
                });
                if (stop_) return;
            }
            Piece piece = inner_->next();
            const bool last = !piece || piece->empty();
            if (piece) published += piece->size();
            {
                std::lock_guard lock(mutex_);
                queue_.push_back(std::move(piece));
            }
            changed_.notify_all();
            if (last) return;
        }
    }

    std::unique_ptr<WindowSource> inner_;
    const std::uint64_t total_;
    const std::atomic<bool>* start_;
    std::uint64_t taken_ = 0;  // handed out before the worker started
    std::optional<Piece> final_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> queue_;
    std::uint64_t released_ = 0;
    std::size_t holding_ = 0;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<ByteSource> make_threaded_source(std::unique_ptr<WindowSource> inner,
                                                 std::uint64_t unpacked_size,
                                                 const std::atomic<bool>* start) {
    return std::make_unique<ThreadedSource>(std::move(inner), unpacked_size, start);
}

DecodeThreadCounts decode_thread_counts() {
    return {started_at_open.load(std::memory_order_relaxed),
            joined_mid_stream.load(std::memory_order_relaxed)};
}

}  // namespace quenlet::codec
