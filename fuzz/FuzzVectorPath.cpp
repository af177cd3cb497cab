// Fuzz target: a vector mask's path records ('vmsk' / 'vsms' data), parsed,
// then rasterized over a small document: the first two bytes of the input
// give the document's width and height (1 to 64), the rest is the block. A
// path that parses must give coverage within 0..1 at every pixel, whatever
// its points (anywhere in the 8.24 range, far outside the document), or it
// is refused as taking more work than any real path.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "document/VectorPath.h"
#include "render/PathCoverage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::int32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const std::span<const std::uint8_t> block(data + 2, size - 2);
    VectorPath path;
    const auto failure = ParseVectorPath(block, path);
    if (failure) {
        if (failure->offset > block.size()) __builtin_trap();
        return 0;
    }
    // Two bands, the second offset, as the mask loader walks the canvas.
    for (const PixelRect band : {PixelRect{0, 0, width, height}, PixelRect{-3, height / 2, width + 3, height}}) {
        std::vector<float> scratch(PathCoverageScratch(band));
        std::vector<float> coverage(std::size_t(band.Width()) * std::size_t(band.Height()), -1.0f);
        if (!PathCoverageBand(path, width, height, band, scratch, coverage.data())) continue;
        for (const float v : coverage)
            if (!(v >= 0.0f && v <= 1.0f)) __builtin_trap();
    }
    return 0;
}
