/*
 * Lends workspaces by level: Acquire takes an idle one or makes one, and the lease's destructor
 * puts it back.
 */
#include "cli/writers/DeflaterCache.h"

namespace psd30 {

DeflaterCache::Lease::~Lease() {
    // Without a compressor the workspace is dropped, so a later Acquire tries making one again.
    if (!workspace_.deflater) return;
    const std::lock_guard lock(cache_.mutex_);
    cache_.idle_.push_back({level_, std::move(workspace_)});
}

DeflaterCache::Lease DeflaterCache::Acquire(int level) {
    {
        const std::lock_guard lock(mutex_);
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if (it->level != level) continue;
            Workspace workspace = std::move(it->workspace);
            idle_.erase(it);
            return Lease(*this, level, std::move(workspace));
        }
    }
    return Lease(*this, level, Workspace{make_(level), {}, {}});
}

}  // namespace psd30
