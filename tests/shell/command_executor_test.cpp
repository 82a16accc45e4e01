// The command thread: order, one job at a time, stopping, and what a job
// that throws leaves behind.
#include "shell/command_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quenlet::shell {
namespace {

// Collects what the executor delivers, and on which thread. The lock is needed while the executor
// lives, because its thread adds entries as the test polls; the tests read the fields directly
// once the executor is destroyed.
struct Delivered {
    std::mutex mutex;
    std::vector<std::string> messages;
    std::vector<std::thread::id> threads;
    void add(std::string message) {
        std::lock_guard lock(mutex);
        messages.push_back(std::move(message));
        threads.push_back(std::this_thread::get_id());
    }
    // Returns a copy, so the caller can look at it without holding the lock.
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return messages;
    }
};

TEST(CommandExecutor, RunsJobsOneAtATimeInOrderOffTheCallingThread) {
    Delivered delivered;
    std::atomic<int> inside{0};
    std::atomic<int> overlap{0};
    std::thread::id started_on;
    {
        // The callbacks refer to locals declared before this scope, so those outlive the executor.
        CommandExecutor executor([&](std::string m) { delivered.add(std::move(m)); },
                                 [&] { started_on = std::this_thread::get_id(); });
        for (int i = 0; i < 20; ++i) {
            // The index is captured by value because the job may run after the loop has moved on.
            executor.submit([&, i] {
                // fetch_add returns the count before the addition, so anything but 0 means that
                // another job is inside.
                if (inside.fetch_add(1) != 0) ++overlap;
                // The pauses are 0, 200 and 400 microseconds in turn. If jobs ran side by side,
                // job 3 with no pause could overtake job 2.
                std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 3)));
                inside.fetch_sub(1);
                return "job " + std::to_string(i);
            });
        }
        while (delivered.snapshot().size() < 20) std::this_thread::yield();
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) expected.push_back("job " + std::to_string(i));
    EXPECT_EQ(delivered.messages, expected);
    EXPECT_EQ(overlap, 0);
    EXPECT_NE(started_on, std::this_thread::get_id());
    for (auto id : delivered.threads) EXPECT_EQ(id, started_on);
}

TEST(CommandExecutor, StopLetsTheRunningJobFinishAndDropsTheRest) {
    Delivered delivered;
    // The two promises hold the first job at a known point: it reports that it has begun, then
    // waits until the test lets it go.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool ended = false;
    {
        CommandExecutor executor([&](std::string m) { delivered.add(std::move(m)); }, {},
                                 [&] { ended = true; });
        EXPECT_FALSE(executor.running());
        executor.submit([&] {
            entered.set_value();
            released.wait();
            return std::string("long");
        });
        executor.submit([] { return std::string("queued"); });
        // Without this wait, stop() could come before the job has begun, and the job might be
        // dropped with the others.
        entered.get_future().wait();
        EXPECT_TRUE(executor.running());
        EXPECT_TRUE(executor.stop());  // still running: the caller must wait
        executor.submit([] { return std::string("after stop"); });
        release.set_value();
        while (delivered.snapshot().empty()) std::this_thread::yield();
        // By the time the message is out, the job no longer counts as running.
        EXPECT_FALSE(executor.running());
        // Stopping again is allowed and reports that there is nothing left to wait for.
        EXPECT_FALSE(executor.stop());
    }
    EXPECT_EQ(delivered.messages, std::vector<std::string>{"long"});
    // The end callback has run once the executor is destroyed, even though stop() was called
    // earlier.
    EXPECT_TRUE(ended);
}

TEST(CommandExecutor, AJobThatThrowsDoesNotEndTheThread) {
    Delivered delivered;
    {
        CommandExecutor executor([&](std::string m) { delivered.add(std::move(m)); });
        // A job that throws delivers no message, so the first one to arrive is that of the job
        // behind it.
        executor.submit([]() -> std::string { throw std::runtime_error("boom"); });
        executor.submit([] { return std::string("next"); });
        while (delivered.snapshot().empty()) std::this_thread::yield();
    }
    EXPECT_EQ(delivered.messages, std::vector<std::string>{"next"});
}

}  // namespace
}  // namespace quenlet::shell
