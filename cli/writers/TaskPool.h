// A fixed set of worker threads running tasks in the order they were handed in.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace psd30 {

class TaskPool {
public:
    explicit TaskPool(std::size_t threads);
    // Runs the tasks already handed in, then joins the threads.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // A task must not throw.
    void Submit(std::function<void()> task);
    std::size_t threads() const { return threads_.size(); }

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The machine's cores, at least 1.
std::size_t MachineCores();

}  // namespace psd30
