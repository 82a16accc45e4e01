// Hand-off between the decoding worker and the reading thread.
//
// The worker publishes runs of its window in order; the reader releases each
// run when it asks for the next one. Before decoding another run the worker
// waits until writing it cannot reach bytes the reader still holds: a run
// written at stream offset T overwrites offsets before T + run - window.
#include "codec/lzma/threaded_source.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace quenlet::codec {
namespace {

class ThreadedSource final : public ByteSource {
  public:
    ThreadedSource(std::unique_ptr<WindowSource> inner, std::uint64_t total)
        : inner_(std::move(inner)), total_(total) {
        worker_ = std::thread([this] { work(); });
    }

    ~ThreadedSource() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    Piece next() override {
        if (final_) return *final_;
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
    void work() {
        const std::uint64_t window = inner_->window_size();
        std::uint64_t published = 0;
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
                                                 std::uint64_t unpacked_size) {
    return std::make_unique<ThreadedSource>(std::move(inner), unpacked_size);
}

}  // namespace quenlet::codec
