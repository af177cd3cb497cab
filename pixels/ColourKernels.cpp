/*
 * Plain per-sample loops over whole rows: the exported overloads for 8-bit and 16-bit samples
 * share one template for each rule, and the arithmetic comes from the header's inline functions,
 * so both depths round alike.
 */
#include "pixels/ColourKernels.h"

namespace {

template <typename Sample>
void MultiplyRow(const Sample* inks, const Sample* black, std::size_t count, Sample* levels) {
    // Each ink is read before its level is written, so the row can be converted in place; ink 200
    // with black 128 gives (25600 + 127) / 255 = 100.
    for (std::size_t i = 0; i < count; ++i) levels[i] = MultiplyLevels(inks[i], black[i]);
}

template <typename Sample>
void UnmatteSamples(Sample* colours, const Sample* alpha, std::size_t count) {
    constexpr std::uint32_t kMaximum = sizeof(Sample) == 2 ? 65535u : 255u;
    // Colour 200 with alpha 128 at maximum 255: x = 73, giving (18615 + 64) / 128 = 145.
    for (std::size_t i = 0; i < count; ++i) colours[i] = static_cast<Sample>(UnmatteLevel(colours[i], alpha[i], kMaximum));
}

}  // namespace

void MultiplyByBlack(const std::uint8_t* inks, const std::uint8_t* black, std::size_t count, std::uint8_t* levels) {
    MultiplyRow(inks, black, count, levels);
}
void MultiplyByBlack(const std::uint16_t* inks, const std::uint16_t* black, std::size_t count, std::uint16_t* levels) {
    MultiplyRow(inks, black, count, levels);
}

void UnmatteRow(std::uint8_t* colours, const std::uint8_t* alpha, std::size_t count) {
    UnmatteSamples(colours, alpha, count);
}
void UnmatteRow(std::uint16_t* colours, const std::uint16_t* alpha, std::size_t count) {
    UnmatteSamples(colours, alpha, count);
}

void IndexedRowToRgba(const std::uint8_t* indexes, std::size_t count, const std::uint8_t* palette,
                      std::uint8_t transparentIndex, std::uint8_t* rgba) {
    // rgba must not overlap indexes, since four bytes are written for each index read.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = palette + 3 * std::size_t{indexes[i]};
        rgba[4 * i] = entry[0];
        rgba[4 * i + 1] = entry[1];
        rgba[4 * i + 2] = entry[2];
        // A transparent pixel keeps its palette colour; only its alpha is 0.
        rgba[4 * i + 3] = indexes[i] == transparentIndex ? 0 : 255;
    }
}
