// One worker thread that runs the page's command calls strictly in the order
// they were submitted, so the UI thread stays free to paint, move and answer
// the system while a command takes its time.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quenlet::shell {

class CommandExecutor {
  public:
    // A job's result: the message to hand to `deliver`.
    using Job = std::function<std::string()>;

    // `deliver` gets each job's message on the worker thread, after the job
    // counts as finished (running() is false by then unless another job has
    // started). `thread_start` and `thread_end` run on the worker around all
    // jobs (per-thread set-up such as COM).
    explicit CommandExecutor(std::function<void(std::string)> deliver,
                             std::function<void()> thread_start = {},
                             std::function<void()> thread_end = {});
    // Drops the jobs still waiting, lets a running one finish, joins.
    ~CommandExecutor();
    CommandExecutor(const CommandExecutor&) = delete;
    CommandExecutor& operator=(const CommandExecutor&) = delete;

    // Queues a job; ignored once stop() has been called.
    void submit(Job job);
    // Takes no more jobs and drops the waiting ones. True while a job is
    // still running: its message is delivered when it has returned.
    bool stop();
    bool running() const;

  private:
    void work();

    std::function<void(std::string)> deliver_;
    std::function<void()> thread_start_;
    std::function<void()> thread_end_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool running_ = false;
    bool stopped_ = false;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace quenlet::shell
