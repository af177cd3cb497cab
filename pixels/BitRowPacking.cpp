#include "pixels/BitRowPacking.h"

#include <cstddef>

void PackBitRows(std::uint8_t* base, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return;
    const auto w = static_cast<std::size_t>(width);
    const std::size_t packedWidth = (w + 7) / 8;
    // Every packed byte lands at or before the first sample it is made from, so
    // rows can be packed front to back within the same block.
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
        const std::uint8_t* samples = base + row * w;
        std::uint8_t* packed = base + row * packedWidth;
        for (std::size_t j = 0; j < packedWidth; ++j) {
            unsigned byte = 0;
            for (std::size_t bit = 0; bit < 8; ++bit) {
                const std::size_t i = 8 * j + bit;
                if (i < w && samples[i] == 0) byte |= 0x80u >> bit;
            }
            packed[j] = static_cast<std::uint8_t>(byte);
        }
    }
}
