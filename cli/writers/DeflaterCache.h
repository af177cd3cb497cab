// Band compressors, with the row buffers a band is filtered through, kept for
// reuse across bands and images: each is made once per thread that needs one
// at a time, not once per band.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cli/writers/BandDeflaters.h"

namespace psd30 {

class DeflaterCache {
public:
    using Make = std::function<std::unique_ptr<BandDeflater>(int level)>;
    // make: how a compressor of a level is made (default: the build's back-end for a PNG level).
    explicit DeflaterCache(Make make = MakeBandDeflater) : make_(std::move(make)) {}

    struct Workspace {
        std::unique_ptr<BandDeflater> deflater;  // null when it could not be made
        std::vector<std::uint8_t> filtered;  // one filtered row, copied over the band's row
        std::vector<std::uint8_t> scratch;
    };

    // A workspace with a compressor for the level, given back when the lease goes.
    class Lease {
    public:
        Lease(DeflaterCache& cache, int level, Workspace workspace)
            : cache_(cache), level_(level), workspace_(std::move(workspace)) {}
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Workspace& operator*() { return workspace_; }
        Workspace* operator->() { return &workspace_; }

    private:
        DeflaterCache& cache_;
        int level_;
        Workspace workspace_;
    };

    Lease Acquire(int level);

private:
    struct Idle {
        int level;
        Workspace workspace;
    };

    Make make_;
    std::mutex mutex_;
    std::vector<Idle> idle_;
};

}  // namespace psd30
