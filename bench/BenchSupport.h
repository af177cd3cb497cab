// Shared pieces of the benchmarks: the documents (built once per run), a plain
// memcpy timing for reference, and the process's resident-memory peak.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/BenchDocuments.h"

namespace bench {

inline constexpr std::int32_t kImageSize = 4096;
// The side of the large composite whose transfer's memory is measured.
inline constexpr std::int32_t kLargeImageSize = 8000;

enum class Document {
    RgbRaw,
    RgbPackBits,
    CmykPackBits,
    IndexedPackBits,
    Rgb16Raw,
    MaskedLayer,
    ThousandLayers,
    Rgb32Raw,               // the later module's
    Rgb16LayerZipPredicted,  // the later module's
    Rgb16LayerPackBits,
    Rgb16PackBitsLarge,     // kLargeImageSize on a side, 16-bit, the later module's
};

// The document's bytes, made on first use and kept for the rest of the run.
const Bytes& GetDocument(Document document);

// Seconds one memcpy of `bytes` bytes between two buffers already touched
// takes (the best of a few), the reference each transfer is held against.
double MemcpySeconds(std::uint64_t bytes);

// Resident-memory peak tracking (Linux: /proc/self/clear_refs and VmHWM). Reset
// makes the current resident size the peak; PeakGrowth is the peak since then
// minus the resident size at the reset, or -1 where the system cannot tell.
class ResidentPeak {
public:
    void Reset();
    std::int64_t PeakGrowth() const;

private:
    std::int64_t base_ = -1;
};

}  // namespace bench
