// Band compressors kept for reuse across bands and images: each is made once
// per thread that needs one at a time, not once per band.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cli/BandDeflater.h"

namespace psd30 {

class DeflaterCache {
public:
    using Make = std::function<std::unique_ptr<BandDeflater>(int level)>;
    // make: how a compressor of a level is made (default: the build's back-end for a PNG level).
    explicit DeflaterCache(Make make = MakeBandDeflater) : make_(std::move(make)) {}

    // A compressor for the level, given back to the cache when the handle goes.
    class Lease {
    public:
        Lease(DeflaterCache& cache, int level, std::unique_ptr<BandDeflater> deflater)
            : cache_(cache), level_(level), deflater_(std::move(deflater)) {}
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        BandDeflater* get() const { return deflater_.get(); }

    private:
        DeflaterCache& cache_;
        int level_;
        std::unique_ptr<BandDeflater> deflater_;
    };

    Lease Acquire(int level);

private:
    struct Idle {
        int level;
        std::unique_ptr<BandDeflater> deflater;
    };

    Make make_;
    std::mutex mutex_;
    std::vector<Idle> idle_;
};

}  // namespace psd30
