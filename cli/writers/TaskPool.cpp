/*
 * Workers sleep on one condition variable and take tasks from the front of a queue guarded by
 * mutex_, until the destructor sets stopping_ and the queue has drained.
 */
#include "cli/writers/TaskPool.h"

#include <algorithm>

namespace psd30 {

std::size_t MachineCores() { return std::max(1u, std::thread::hardware_concurrency()); }

// Zero threads still gives one worker, or submitted tasks would never run.
TaskPool::TaskPool(std::size_t threads) {
    threads_.reserve(std::max<std::size_t>(threads, 1));
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) threads_.emplace_back([this] { Work(); });
}

TaskPool::~TaskPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void TaskPool::Submit(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void TaskPool::Work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // The wait ended with nothing queued, so stopping_ must be set.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs unlocked, so other workers and Submit can proceed meanwhile.
        task();
    }
}

}  // namespace psd30
