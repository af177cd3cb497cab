// Fuzz target: a pattern block ('Patt', 'Pat2', 'Pat3' data) parsed, and
// every pattern that parses decoded into a tile of each working colour space
// at 8 bits and in floats. A failure must point within the input; a tile
// must hold every pixel of the pattern's extent, finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "document/PatternParse.h"
#include "render/effects/PatternTiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> block(data, size);
    std::vector<PatternRecord> patterns;
    if (const auto failure = ParsePatterns(block, patterns); failure && failure->offset > size) __builtin_trap();
    std::vector<float> tile;
    for (const PatternRecord& pattern : patterns) {
        if (std::uint64_t(pattern.width) * std::uint64_t(pattern.height) > kMostPatternPixels) __builtin_trap();
        for (const ColourSpace space : {ColourSpace::Rgb, ColourSpace::Gray, ColourSpace::Cmyk}) {
            for (const std::int16_t depth : {8, 32}) {
                if (!DecodePatternTile(pattern, WorkForm{space, depth}, tile)) continue;
                const std::size_t expected = std::size_t(pattern.width) * std::size_t(pattern.height) *
                                             std::size_t(ColourChannelsOf(space) + 1);
                if (tile.size() != expected) __builtin_trap();
                for (const float v : tile) {
                    if (!std::isfinite(v)) __builtin_trap();
                }
            }
        }
    }
    return 0;
}
