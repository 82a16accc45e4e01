/*
 * Lends out malloc'd blocks and takes them back for later streams. take() wraps a block in a
 * WindowBuffer that remembers its pool; dropping the buffer runs reset(), which passes the block
 * to keep(), or frees it when there is no pool. The pool's list is shared between threads, so
 * take(), keep(), release() and kept_bytes() lock its mutex. A block belongs either to one buffer
 * or to the list.
 */
#include "codec/lzma/window_pool.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace quenlet::codec {

WindowBuffer& WindowBuffer::operator=(WindowBuffer&& other) noexcept {
    if (this != &other) {
        // The old block must go back while pool_ still names the pool it came from.
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        pool_ = std::exchange(other.pool_, nullptr);
    }
    return *this;
}

void WindowBuffer::reset() {
    if (data_ == nullptr) return;
    if (pool_ != nullptr) {
        pool_->keep(data_, size_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    size_ = 0;
}

WindowPool::~WindowPool() {
    for (const Kept& k : kept_) std::free(k.data);
}

void WindowPool::keep(std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    // reset() runs in a destructor and in a noexcept move, where an escaping exception would end
    // the program; a failed push only costs the reuse.
    try {
        kept_.push_back({data, size});
    } catch (const std::bad_alloc&) {
        std::free(data);
    }
}

void WindowPool::release() {
    std::vector<Kept> kept;
    {
        std::lock_guard lock(mutex_);
        kept.swap(kept_);
    }
    for (const Kept& k : kept) std::free(k.data);
}

std::size_t WindowPool::kept_bytes() {
    std::lock_guard lock(mutex_);
    std::size_t total = 0;
    for (const Kept& k : kept_) total += k.size;
    return total;
}

WindowBuffer WindowPool::take(WindowPool* pool, std::size_t size) {
    // malloc(0) may return null, which would read as out of memory.
    const std::size_t bytes = size == 0 ? 1 : size;
    if (pool != nullptr) {
        std::vector<Kept> too_small;
        Kept found{nullptr, 0};
        {
            std::lock_guard lock(pool->mutex_);
            // The list's size stands for "no fit yet". With 8, 32 and 16 MB kept, a request for 10
            // MB picks the 16.
            std::size_t best = pool->kept_.size();
            for (std::size_t i = 0; i < pool->kept_.size(); ++i)
                if (pool->kept_[i].size >= bytes &&
                    (best == pool->kept_.size() || pool->kept_[i].size < pool->kept_[best].size))
                    best = i;
            if (best != pool->kept_.size()) {
                found = pool->kept_[best];
                pool->kept_.erase(pool->kept_.begin() + static_cast<std::ptrdiff_t>(best));
            } else {
                // Freed below once the lock is dropped, but before malloc, so old and new memory
                // are not held together.
                too_small.swap(pool->kept_);
            }
        }
        for (const Kept& k : too_small) std::free(k.data);
        if (found.data != nullptr) {
            // Shrinking leaves the start where it is on every allocator we
            // build for; if it cannot, the larger window still works.
            if (found.size != bytes) {
                if (void* cut = std::realloc(found.data, bytes)) {
                    found.data = static_cast<std::uint8_t*>(cut);
                    found.size = bytes;
                }
            }
            return WindowBuffer(found.data, found.size, pool);
        }
    }
    auto* data = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (data == nullptr) return {};
    return WindowBuffer(data, bytes, pool);
}

}  // namespace quenlet::codec
