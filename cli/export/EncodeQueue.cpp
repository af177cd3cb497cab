/*
 * Keeps one ordered list of entries, images and plain reports alike, and a second list of the
 * images still to be finished. The finishing thread works through the second and marks entries
 * finished; Poll and Drain take finished entries off the front of the first and run their
 * callbacks on the calling thread. One mutex guards both lists, the in-flight count and the stop
 * flag.
 */
#include "cli/export/EncodeQueue.h"

#include <chrono>

namespace psd30 {

std::size_t DefaultJobs() { return MachineCores(); }

std::unique_ptr<ExportPipeline> MakeExportPipeline(bool png, std::size_t jobs) {
    return std::make_unique<EncodeQueue>(jobs ? jobs : DefaultJobs(), png);
}

EncodeQueue::EncodeQueue(std::size_t jobs, bool compressed, std::size_t maxImages)
    : maxImages_(maxImages ? maxImages : 2 * std::max<std::size_t>(jobs, 1) + 2) {
    if (compressed) workshop_.emplace(jobs);
    // Started last, when everything the loop uses has been built.
    finisher_ = std::thread([this] { FinishLoop(); });
}

EncodeQueue::~EncodeQueue() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    finisher_.join();
}

void EncodeQueue::Finish(std::function<std::string()> finish, std::function<void(const std::string&)> done) {
    auto entry = std::make_shared<Entry>();
    entry->finish = std::move(finish);
    entry->done = std::move(done);
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return imagesInFlight_ < maxImages_; });
        ++imagesInFlight_;
        // Both lists grow under one lock, so images are finished in the order they are reported.
        entries_.push_back(entry);
        toFinish_.push_back(entry);
    }
    changed_.notify_all();
}

void EncodeQueue::Then(std::function<void()> report) {
    auto entry = std::make_shared<Entry>();
    entry->report = std::move(report);
    // Finished from the start, yet it still waits behind any unfinished image ahead of it.
    entry->finished = true;
    const std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

void EncodeQueue::FinishLoop() {
    for (;;) {
        std::shared_ptr<Entry> entry;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !toFinish_.empty(); });
            // Empty here means stopping; images still queued at that point are finished first.
            if (toFinish_.empty()) return;
            entry = toFinish_.front();
            toFinish_.pop_front();
        }
        std::string failure = entry->finish();
        entry->finish = nullptr;  // the writer and its file go here, on this thread
        {
            const std::lock_guard lock(mutex_);
            entry->failure = std::move(failure);
            entry->finished = true;
            // Frees a place for a Finish call waiting at the limit.
            --imagesInFlight_;
        }
        changed_.notify_all();
    }
}

std::deque<std::shared_ptr<EncodeQueue::Entry>> EncodeQueue::TakeDue() {
    std::deque<std::shared_ptr<Entry>> due;
    const std::lock_guard lock(mutex_);
    // Stops at the first unfinished entry, even if later ones are ready, which keeps the reports
    // in order.
    while (!entries_.empty() && entries_.front()->finished) {
        due.push_back(std::move(entries_.front()));
        entries_.pop_front();
    }
    return due;
}

void EncodeQueue::Run(Entry& entry) {
    if (entry.done) entry.done(entry.failure);
    if (entry.report) entry.report();
}

void EncodeQueue::Poll() {
    // The lock is already released, so a callback may itself call Then without deadlock.
    for (const std::shared_ptr<Entry>& entry : TakeDue()) Run(*entry);
}

void EncodeQueue::Drain(const std::function<void()>& tick) {
    for (;;) {
        Poll();
        std::unique_lock lock(mutex_);
        if (entries_.empty()) return;
        // A wake-up missed between Poll and this wait delays the next round by about 100 ms at
        // most.
        changed_.wait_for(lock, std::chrono::milliseconds(100));
        lock.unlock();
        if (tick) tick();
    }
}

}  // namespace psd30
