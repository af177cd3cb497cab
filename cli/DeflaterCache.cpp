/*
 * Hands out idle compressors by level and takes them back when a lease ends, so the cache must
 * outlive its leases.
 */
#include "cli/DeflaterCache.h"

namespace psd30 {

DeflaterCache::Lease::~Lease() {
    if (!deflater_) return;
    const std::lock_guard lock(cache_.mutex_);
    cache_.idle_.push_back({level_, std::move(deflater_)});
}

DeflaterCache::Lease DeflaterCache::Acquire(int level) {
    {
        const std::lock_guard lock(mutex_);
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if (it->level != level) continue;
            std::unique_ptr<BandDeflater> deflater = std::move(it->deflater);
            idle_.erase(it);
            return Lease(*this, level, std::move(deflater));
        }
    }
    // Made after the lock is released, so construction holds up no other thread.
    return Lease(*this, level, make_(level));
}

}  // namespace psd30
