// What PNG writers compress their bands with: a pool of threads, the
// compressors (one per thread at a time) and the band buffers, kept for reuse
// across bands and images. The writers of one export share one, which the
// export's encoding queue owns; a writer given none compresses each band on the
// writing thread with compressors and buffers of its own.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "cli/writers/BandBuffers.h"
#include "cli/writers/BandDeflaters.h"
#include "cli/writers/DeflaterCache.h"
#include "cli/writers/TaskPool.h"

namespace psd30 {

class BandWorkshop {
public:
    // jobs: compressing threads (at least 1). make: how the threads' compressors
    // are made (tests wrap the build's own).
    explicit BandWorkshop(std::size_t jobs, DeflaterCache::Make make = MakeBandDeflater);
    BandWorkshop(const BandWorkshop&) = delete;
    BandWorkshop& operator=(const BandWorkshop&) = delete;

    TaskPool& pool() { return pool_; }
    std::size_t threads() const { return pool_.threads(); }
    DeflaterCache& deflaters() { return deflaters_; }
    BandBuffers& buffers() { return buffers_; }

    // Bands waiting for a thread, compressing or waiting to be written, at
    // most, of every image the workshop serves together: one a thread and two
    // waiting, enough to keep every thread busy, but never more than
    // kMostBandsInFlight. A band in flight holds its rows (filtered where they
    // lie) and then its deflate data: the cap keeps those bytes a multiple of
    // the band (of the row, where a row is longer) whatever the jobs, and still lets the threads
    // keep up with what the decoding threads deliver (a compressing thread
    // outruns an inflating one). Few enough that their buffers come back for
    // the next bands instead of fresh memory being taken (and touched) for each.
    static constexpr std::size_t kMostBandsInFlight = 8;
    std::size_t bandsInFlight() const { return BandsInFlightFor(pool_.threads()); }
    static std::size_t BandsInFlightFor(std::size_t jobs) {
        return std::min(std::max<std::size_t>(jobs, 1) + 2, kMostBandsInFlight);
    }
    // A place for one more band in flight: waits while bandsInFlight() are.
    // Each place taken is given back once its band is written (or dropped).
    void TakeBandPlace();
    void GiveBandPlace();

    // The buffers an image of `bytes` will take for its first bands are made
    // ready on the threads (idle while the first image decodes), so that its
    // rows later meet ready memory. The buffers come back to the pool for
    // later images, so only the bands no image has been prepared for yet are.
    void PrepareForImage(std::uint64_t bytes);

private:
    DeflaterCache deflaters_;  // these two outlive the pool's tasks
    BandBuffers buffers_;
    std::mutex placesMutex_;
    std::condition_variable placeFreed_;
    std::size_t bandsTaken_ = 0;
    std::uint64_t bandsPrepared_ = 0;  // guarded by placesMutex_
    TaskPool pool_;
};

}  // namespace psd30
