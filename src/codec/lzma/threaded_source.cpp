// Hand-off between the decoding worker and the reading thread.
//
// The worker publishes runs of its window in order; the reader releases each
// run when it asks for the next one. Before decoding another run the worker
// waits until writing it cannot reach bytes the reader still holds: a run
// written at stream offset T overwrites offsets before T + run - window.
//
// The reader sleeps until a batch of runs is waiting, or the last one: each
// sleep and wake-up costs both threads system calls, where a batch costs
// nothing but the reader starting on it a little later. The worker can
// always get that far ahead (the batch is below what the window allows), so
// it never waits for a reader that waits for it.
//
// Before it sleeps, the reader puts in place the pages of the window the
// worker has not reached on its first pass: the page faults of a fresh
// window are a good part of the decoding time, and taken there they leave
// the worker's path. The worker's next run starts where what it has
// published ends, and takes at most a piece; the reader touches only a
// piece beyond that run, and a worker that does catch up waits for the
// touch it would overlap.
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

const std::atomic<bool> kNever{false};
constexpr std::uint64_t kBatch = 4 * WindowSource::kPieceSize;
constexpr std::uint64_t kTouchStep = WindowSource::kPieceSize;

class ThreadedSource final : public ByteSource {
  public:
    ThreadedSource(std::unique_ptr<WindowSource> inner, std::uint64_t total,
                   const std::atomic<bool>* start, const DecodeThreadObserver* observer)
        : inner_(std::move(inner)),
          total_(total),
          start_(start),
          observer_(observer != nullptr && *observer ? observer : nullptr),
          // The worker stops once the reader lags the window less a run.
          batch_(total <= inner_->window_size()
                     ? kBatch
                     : std::min<std::uint64_t>(kBatch, inner_->window_size() -
                                                           WindowSource::kPieceSize)),
          first_pass_(std::min<std::uint64_t>(total, inner_->window_size())) {
        if (start_ == nullptr) {
            worker_ = std::thread([this] { work(); });
            if (observer_ != nullptr) (*observer_)(false);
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
                worker_ = std::thread([this] { work(); });
                if (observer_ != nullptr) (*observer_)(true);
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
        if (queue_.empty()) {
            while (!batch_ready() && touch_ahead(lock)) {
            }
            changed_.wait(lock, [this] { return batch_ready(); });
        }
        Piece piece = std::move(queue_.front());
        queue_.pop_front();
        if (piece && !piece->empty()) {
            holding_ = piece->size();
            queued_ -= holding_;
        } else {
            final_ = piece;
        }
        return piece;
    }

  private:
    // With the lock held: whether the reader, once out of runs, should be
    // woken for what the queue holds.
    bool batch_ready() const { return queued_ >= batch_ || last_queued_; }

    // With the lock held: the stream offset of the bytes the worker has
    // published so far, where its next run starts.
    std::uint64_t published() const { return released_ + holding_ + queued_; }

    // With `lock` held on entry and return: touches the next stretch of the
    // window's first pass beyond the worker's reach; false if none is left.
    bool touch_ahead(std::unique_lock<std::mutex>& lock) {
        const std::uint64_t begin = std::max(touched_, published() + 2 * WindowSource::kPieceSize);
        const std::uint64_t end = std::min(begin + kTouchStep, first_pass_);
        if (begin >= end) return false;
        touching_from_ = begin;
        lock.unlock();
        inner_->prefault(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
        lock.lock();
        touching_from_ = kNotTouching;
        touched_ = end;
        changed_.notify_all();
        return true;
    }

    Piece inline_next() {
        Piece piece = inner_->next();
        if (!piece || piece->empty()) {
            final_ = piece;
        } else {
            taken_ += piece->size();
        }
        return piece;
    }

    void work() {
        const std::uint64_t window = inner_->window_size();
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    const std::uint64_t run_end = published() + WindowSource::kPieceSize;
                    return stop_ || ((total_ <= window || released_ + window >= run_end) &&
                                     touching_from_ >= run_end);
                });
                if (stop_) return;
            }
            Piece piece = inner_->next();
            const bool last = !piece || piece->empty();
            bool wake;
            {
                std::lock_guard lock(mutex_);
                if (piece) queued_ += piece->size();
                last_queued_ = last;
                queue_.push_back(std::move(piece));
                wake = batch_ready();
            }
            if (wake) changed_.notify_all();
            if (last) return;
        }
    }

    std::unique_ptr<WindowSource> inner_;
    const std::uint64_t total_;
    const std::atomic<bool>* start_;
    const DecodeThreadObserver* observer_;
    std::uint64_t taken_ = 0;  // handed out before the worker started
    std::optional<Piece> final_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> queue_;
    const std::uint64_t batch_;
    std::uint64_t released_ = 0;
    std::uint64_t queued_ = 0;  // bytes of the runs in queue_
    bool last_queued_ = false;
    // Window offsets = stream offsets on the first pass, which ends here.
    const std::uint64_t first_pass_;
    std::uint64_t touched_ = 0;  // the reader has touched the pages up to here
    static constexpr std::uint64_t kNotTouching = UINT64_MAX;
    std::uint64_t touching_from_ = kNotTouching;
    std::size_t holding_ = 0;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<ByteSource> make_threaded_source(std::unique_ptr<WindowSource> inner,
                                                 std::uint64_t unpacked_size,
                                                 const std::atomic<bool>* start,
                                                 const DecodeThreadObserver* observer) {
    return std::make_unique<ThreadedSource>(std::move(inner), unpacked_size, start, observer);
}

}  // namespace quenlet::codec
