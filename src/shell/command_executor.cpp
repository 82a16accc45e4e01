/*
 * Runs jobs one at a time on its own thread and passes each non-empty result to deliver_ on that
 * thread. submit() and stop() change the queue and flags under mutex_, and work() sleeps on wake_
 * until there is a job or the destructor sets ending_. Jobs run with the mutex released, so
 * submitting does not wait for one to finish.
 */
#include "shell/command_executor.h"

#include <exception>

namespace quenlet::shell {

CommandExecutor::CommandExecutor(std::function<void(std::string)> deliver,
                                 std::function<void()> thread_start,
                                 std::function<void()> thread_end)
    : deliver_(std::move(deliver)),
      thread_start_(std::move(thread_start)),
      thread_end_(std::move(thread_end)),
      thread_([this] { work(); }) {}

CommandExecutor::~CommandExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        ending_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void CommandExecutor::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

bool CommandExecutor::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    jobs_.clear();
    // Read under the lock that cleared the queue, so no job can start between the two steps.
    return running_;
}

bool CommandExecutor::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void CommandExecutor::work() {
    if (thread_start_) thread_start_();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            // Reached with an empty queue only when ending_ is set; stop() alone leaves the worker
            // asleep.
            if (jobs_.empty()) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            running_ = true;
        }
        std::string message;
        // Nothing thrown by a job may end the thread (and with it the process).
        try {
            message = job();
        } catch (...) {
            message.clear();
        }
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        if (!message.empty()) deliver_(std::move(message));
    }
    if (thread_end_) thread_end_();
}

}  // namespace quenlet::shell
