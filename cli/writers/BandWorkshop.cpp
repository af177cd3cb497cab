/*
 * Caps the bands in flight and warms buffers ahead of an image. Both counts are guarded by
 * placesMutex_, and a place taken but not given back shrinks the cap for good.
 */
#include "cli/writers/BandWorkshop.h"

#include <algorithm>

namespace psd30 {

BandWorkshop::BandWorkshop(std::size_t jobs, DeflaterCache::Make make)
    : deflaters_(std::move(make)),
      buffers_(BandsInFlightFor(jobs) * BandBuffers::kBandBytesKept),
      pool_(jobs) {}

void BandWorkshop::PrepareForImage(std::uint64_t bytes) {
    const std::uint64_t bands = std::min<std::uint64_t>(bandsInFlight(), bytes / BandBuffers::kBandBytes);
    std::uint64_t more = 0;
    {
        const std::lock_guard lock(placesMutex_);
        // With 5 bands already prepared, an image wanting 8 submits 3 more and one wanting 4
        // submits none.
        more = bands > bandsPrepared_ ? bands - bandsPrepared_ : 0;
        bandsPrepared_ += more;
    }
    for (std::uint64_t k = 0; k < more; ++k) pool_.Submit([this] { buffers_.idle.Prepare(BandBuffers::kBandBytesKept); });
}

void BandWorkshop::TakeBandPlace() {
    std::unique_lock lock(placesMutex_);
    placeFreed_.wait(lock, [this] { return bandsTaken_ < bandsInFlight(); });
    ++bandsTaken_;
}

void BandWorkshop::GiveBandPlace() {
    {
        const std::lock_guard lock(placesMutex_);
        --bandsTaken_;
    }
    placeFreed_.notify_one();
}

}  // namespace psd30
