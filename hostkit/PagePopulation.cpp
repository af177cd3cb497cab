/*
 * Worker threads bring in a region's pages in order, so that its owner meets fewer faults. Want
 * moves the goal under the mutex; Work claims the next piece under the same mutex and populates it
 * unlocked, so several pieces can be in progress at once. LetGoOutside leaves one request, which a
 * thread takes up before populating further. The region must stay mapped until the destructor has
 * joined the threads.
 */
#include "hostkit/PagePopulation.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <exception>

namespace hostkit {
namespace {

void Populate(std::uint8_t* start, std::size_t length, PageUse use) {
#if !defined(_WIN32) && defined(MADV_POPULATE_READ) && defined(MADV_POPULATE_WRITE)
    // madvise takes whole pages; a failure (EINVAL before Linux 5.14, ENOMEM)
    // leaves the pages to fault in when touched, as without a populator.
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned address, so the start is rounded down: with 4096-byte pages,
    // 4352 becomes 4096.
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(start) / page * page;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(start) + length;
    (void)madvise(reinterpret_cast<void*>(first), end - first,
                  use == PageUse::Write ? MADV_POPULATE_WRITE : MADV_POPULATE_READ);
#else
    (void)start;
    (void)length;
    (void)use;
#endif
}

// Lets go the whole pages of [start, start + length).
void Discard(std::uint8_t* start, std::size_t length) {
#if !defined(_WIN32) && defined(MADV_DONTNEED)
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounded inwards, so that a page shared with kept bytes stays: with 4096-byte pages, 100 to
    // 9000 lets go only 4096 to 8192.
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + length) / page * page;
    if (first < end) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#else
    (void)start;
    (void)length;
#endif
}

}  // namespace

// A null start counts as an empty region, and a piece of at least 1 keeps the division in Want
// defined.
PagePopulator::PagePopulator(void* start, std::size_t length, PageUse use, std::size_t threads,
                             std::size_t piece)
    : base_(static_cast<std::uint8_t*>(start)), length_(start ? length : 0), piece_(std::max<std::size_t>(piece, 1)),
      use_(use) {
    try {
        threads_.reserve(threads);
        for (std::size_t k = 0; k < threads; ++k) threads_.emplace_back([this] { Work(); });
    } catch (const std::exception&) {
        // Fewer threads (or none): the pages not populated fault in when touched.
    }
}

PagePopulator::~PagePopulator() {
    {
        // Set under the mutex, so that a thread about to sleep cannot miss it.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void PagePopulator::Want(std::size_t from, std::size_t to) {
    to = std::min(to, length_);
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        // With 4 MiB pieces, want_ at 6 MiB and next_ at 8 MiB, a request from 8 MiB continues the
        // run; one from 9 MiB starts a new run, rounded down to 8 MiB.
        const bool newRun = from < runStart_ || from > std::max(next_, want_);
        if (newRun) {
            runStart_ = next_ = from / piece_ * piece_;
            want_ = to;
        } else {
            want_ = std::max(want_, to);
        }
        // Within a run a waiting thread is woken for a whole piece (or the end), not for every small step.
        wake = idle_ > 0 && next_ < want_ && (newRun || want_ - next_ >= piece_ || want_ == length_);
    }
    if (wake) wanted_.notify_all();
}

void PagePopulator::LetGoOutside(std::size_t before, std::size_t after) {
    if (use_ != PageUse::Read) return;  // written pages would lose their bytes
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        letGo_ = true;
        keepFrom_ = std::min(before, length_);
        // Never below keepFrom_, so the two discarded ranges cannot overlap.
        keepTo_ = std::min(std::max(after, keepFrom_), length_);
        wake = idle_ > 0;
    }
    if (wake) wanted_.notify_one();
}

void PagePopulator::LetGoPages(std::size_t before, std::size_t after) {
    Discard(base_, before);
    Discard(base_ + after, length_ - after);
}

std::size_t PagePopulator::Reached() {
    const std::lock_guard lock(mutex_);
    return std::min(next_, length_);
}

void PagePopulator::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wanted_.wait(lock, [this] { return stopping_ || next_ < want_ || letGo_; });
        --idle_;
        if (stopping_) return;
        if (letGo_) {
            letGo_ = false;
            const std::size_t before = keepFrom_, after = keepTo_;
            lock.unlock();
            LetGoPages(before, after);
            lock.lock();
            continue;
        }
        std::uint8_t* piece = base_ + next_;
        // Cannot wrap, since next_ is below want_, which is at most length_. A 10 MiB region goes
        // out as 4, 4 and 2 MiB.
        const std::size_t bytes = std::min(piece_, length_ - next_);
        // Claimed before unlocking, so that no two threads take the same piece of a run.
        next_ += bytes;
        lock.unlock();
        Populate(piece, bytes, use_);
        lock.lock();
    }
}

}  // namespace hostkit
