// Large fresh memory made ready ahead of its use. The first touch of a page
// costs a fault and, for new memory, the system's zeroing of the page; on some
// machines (virtual ones whose memory the hypervisor hands over lazily) far
// more than the work then done on it. A populator does that work on threads of
// its own, front to back, while the owner of the memory goes on: its own
// touches then find the pages ready.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace hostkit {

enum class PageUse { Read, Write };

// Regions smaller than this are left to fault in as they are touched: a thread
// would cost more than it saves.
inline constexpr std::size_t kPopulateThreshold = std::size_t{16} << 20;
// What a thread populates at a time: two huge pages, so that few system calls
// are made and a thread never splits a huge page with another.
inline constexpr std::size_t kPopulatePiece = std::size_t{4} << 20;

class PagePopulator {
public:
    // Populates nothing until asked. Quietly does nothing where the system
    // cannot (an older kernel) or no thread can be started.
    // piece: the bytes a thread populates at a time (a multiple of the page
    // size), which is also how far past the last request a run may reach.
    PagePopulator(void* start, std::size_t length, PageUse use, std::size_t threads,
                  std::size_t piece = kPopulatePiece);
    // Stops after the pieces in hand and joins the threads.
    ~PagePopulator();
    PagePopulator(const PagePopulator&) = delete;
    PagePopulator& operator=(const PagePopulator&) = delete;

    // The owner is at offset `from` and goes on to `to`: the pages up to `to`
    // are made ready in order, continuing the run so far, or, when `from` lies
    // outside it, starting a new run there. Within a run the threads go on in
    // whole pieces of a few megabytes (a smaller step waits for the next
    // request). Never changes a byte.
    void Want(std::size_t from, std::size_t to);

    // The owner is done, for now, with the pages below `before` and from
    // `after` on: the threads let them go (PageUse::Read, a file's pages: they
    // fault in again from the system's cache when read again), so that the
    // owner's thread does not pay for it. Only the last such request is kept.
    void LetGoOutside(std::size_t before, std::size_t after);

    // How far the run has been handed to the threads (for tests).
    std::size_t Reached();

private:
    void Work();
    void LetGoPages(std::size_t before, std::size_t after);

    std::uint8_t* base_;
    std::size_t length_;
    std::size_t piece_;
    PageUse use_;
    std::mutex mutex_;
    std::condition_variable wanted_;
    std::size_t runStart_ = 0;
    std::size_t next_ = 0;  // the next piece to hand out
    std::size_t want_ = 0;
    std::size_t idle_ = 0;  // threads waiting for work
    bool letGo_ = false;    // a LetGoOutside request waits
    std::size_t keepFrom_ = 0;
    std::size_t keepTo_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace hostkit
