// The window pool: a later stream takes over a finished one's window, cut to
// the size it asked for, and the pool never sits on memory beside new
// allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "codec/lzma/window_pool.h"

namespace quenlet::codec {
namespace {

TEST(WindowPool, TakesTheSmallestKeptWindowThatFitsOrFreesTheKeptOnes) {
    struct Case {
        const char* what;
        std::vector<std::size_t> kept;
        std::size_t wanted;
        std::size_t kept_after;
    };
    const Case cases[] = {
        {"a larger kept window is reused", {100}, 60, 0},
        {"an equal one too", {60}, 60, 0},
        {"the best fit is reused, the larger stays", {100, 70, 50}, 60, 150},
        {"all too small: they are freed, new memory is taken", {50, 30}, 60, 0},
        {"an empty pool gives new memory", {}, 60, 0},
        {"a zero-byte window still has an address", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowPool pool;
        {
            // All held at once, so each is new memory; dropped, they are kept.
            std::vector<WindowBuffer> earlier;
            for (const std::size_t size : c.kept) earlier.push_back(WindowPool::take(&pool, size));
        }
        std::size_t total = 0;
        for (const std::size_t size : c.kept) total += size;
        ASSERT_EQ(pool.kept_bytes(), total);

        WindowBuffer buffer = WindowPool::take(&pool, c.wanted);
        ASSERT_TRUE(buffer);
        // Cut down to what was asked for, so the budget it was charged to holds.
        const std::size_t size = buffer.size();
        EXPECT_EQ(size, c.wanted == 0 ? 1u : c.wanted);
        std::memset(buffer.data(), 0xA5, size);
        EXPECT_EQ(pool.kept_bytes(), c.kept_after);

        buffer = WindowBuffer();  // back to the pool
        EXPECT_EQ(pool.kept_bytes(), c.kept_after + size);
        pool.release();
        EXPECT_EQ(pool.kept_bytes(), 0u);
    }
}

TEST(WindowPool, WithoutAPoolMemoryIsFreedNotKept) {
    WindowBuffer buffer = WindowPool::take(nullptr, 4096);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer.size(), 4096u);
    WindowBuffer moved = std::move(buffer);
    EXPECT_FALSE(buffer);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(moved.size(), 4096u);
}

// Threads of one extraction share the pool; every byte of every window
// handed out must be usable (the sanitizer build checks the bounds).
TEST(WindowPool, SharedByThreads) {
    WindowPool pool;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, t] {
            std::mt19937 random(t);
            for (int round = 0; round < 300; ++round) {
                const std::size_t size = 1 + random() % (64 << 10);
                WindowBuffer buffer = WindowPool::take(&pool, size);
                ASSERT_TRUE(buffer);
                ASSERT_EQ(buffer.size(), size);
                std::memset(buffer.data(), static_cast<int>(round), size);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_LE(pool.kept_bytes(), std::size_t{4} * (64 << 10));
}

}  // namespace
}  // namespace quenlet::codec
