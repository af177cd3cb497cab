/*
 * Shares indexed work among threads and, separately, lets the holders of those indexes go on in
 * order. A worker that awaits its index's turn must also end it, or every later index waits
 * forever.
 */
#include "cli/export/DecodeWorkers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace psd30 {

void ImageTurns::Await(std::size_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return next_ == index; });
}

void ImageTurns::End() {
    {
        const std::lock_guard lock(mutex_);
        ++next_;
    }
    // Waiters want different indexes, so waking just one could wake the wrong one and leave the
    // next in turn asleep.
    changed_.notify_all();
}

void RunOnWorkers(std::size_t workers, std::size_t count,
                  const std::function<void(std::size_t worker, std::size_t index)>& work,
                  const std::function<void()>& tick) {
    if (workers <= 1 || count <= 1) {
        for (std::size_t index = 0; index < count; ++index) work(0, index);
        return;
    }
    std::atomic<std::size_t> nextIndex = 0;
    const std::size_t threadCount = std::min(workers, count);
    std::size_t running = threadCount;  // guarded by mutex
    std::mutex mutex;
    std::condition_variable finished;
    // Declared after what the threads use, so it is destroyed first and joins them while the mutex
    // and condition still exist.
    std::vector<std::jthread> threads;
    for (std::size_t worker = 0; worker < threadCount; ++worker) {
        threads.emplace_back([&, worker] {
            for (std::size_t index = nextIndex++; index < count; index = nextIndex++) work(worker, index);
            const std::lock_guard lock(mutex);
            --running;
            finished.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
        // Unlocked during tick, so a worker that is done can still count itself out.
        lock.unlock();
        if (tick) tick();
        lock.lock();
    }
}

}  // namespace psd30
