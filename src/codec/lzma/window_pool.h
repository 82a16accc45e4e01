// Decoder windows kept for reuse within one operation.
//
// A fresh window costs the system a page fault on the first touch of each
// of its pages, which for a dictionary of tens of megabytes is a fair share
// of the decoding time; a window that served an earlier stream of the same
// operation has its pages in place already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quenlet::codec {

class WindowPool;

// Memory for one window, of run-time size and not zero-filled. Handed back to
// its pool when dropped, or freed when it has none.
class WindowBuffer {
  public:
    WindowBuffer() = default;
    WindowBuffer(WindowBuffer&& other) noexcept { *this = std::move(other); }
    WindowBuffer& operator=(WindowBuffer&& other) noexcept;
    WindowBuffer(const WindowBuffer&) = delete;
    WindowBuffer& operator=(const WindowBuffer&) = delete;
    ~WindowBuffer() { reset(); }

    // Null when the memory could not be had.
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

  private:
    friend class WindowPool;
    WindowBuffer(std::uint8_t* data, std::size_t size, WindowPool* pool)
        : data_(data), size_(size), pool_(pool) {}
    void reset();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    WindowPool* pool_ = nullptr;
};

// Windows of finished streams, waiting for the next stream. Shared by the
// threads of one operation; it must outlive every buffer it handed out.
//
// It never holds more memory than the budget the windows were charged to:
// a reused window is cut down to the size asked for, and the kept ones are
// freed before new memory is taken.
class WindowPool {
  public:
    WindowPool() = default;
    WindowPool(const WindowPool&) = delete;
    WindowPool& operator=(const WindowPool&) = delete;
    ~WindowPool();

    // `size` bytes: the smallest kept window that is large enough, cut down
    // to size, or else new memory once the kept windows, all too small, are
    // freed. A null pool always gives new memory.
    static WindowBuffer take(WindowPool* pool, std::size_t size);

    // Frees the kept windows, once no stream that could use them is left.
    void release();

    // Bytes held in windows that wait for reuse.
    std::size_t kept_bytes();

  private:
    friend class WindowBuffer;
    void keep(std::uint8_t* data, std::size_t size);

    struct Kept {
        std::uint8_t* data;
        std::size_t size;
    };
    std::mutex mutex_;
    std::vector<Kept> kept_;
};

}  // namespace quenlet::codec
