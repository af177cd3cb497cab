// Kernels for colour rules on integer samples: a level of CMYK to RGB by
// multiplication, a level un-matted from white, and an indexed row with one
// transparent index to RGBA. 16-bit samples are machine-order uint16 values.
#pragma once

#include <cstddef>
#include <cstdint>

// One RGB level from an ink and the black as stored (inverted: the maximum N
// is no ink): floor((ink × black + floor(N / 2)) / N).
inline std::uint8_t MultiplyLevels(std::uint8_t ink, std::uint8_t black) {
    return static_cast<std::uint8_t>((unsigned{ink} * black + 127u) / 255u);
}
inline std::uint16_t MultiplyLevels(std::uint16_t ink, std::uint16_t black) {
    return static_cast<std::uint16_t>((std::uint32_t{ink} * black + 32767u) / 65535u);
}

// A colour sample un-matted from white at maximum m with its alpha a: 0 when
// a = 0, else with x = c + a − m: 0 when x < 0, else min(m, (x × m + a / 2) / a)
// in integers (round half up).
inline std::uint32_t UnmatteLevel(std::uint32_t colour, std::uint32_t alpha, std::uint32_t maximum) {
    if (alpha == 0 || colour + alpha < maximum) return 0;
    const std::uint64_t x = colour + alpha - maximum;
    const std::uint64_t level = (x * maximum + alpha / 2) / alpha;
    return level < maximum ? static_cast<std::uint32_t>(level) : maximum;
}

// Interleaved RGBA pixels from palette indexes: R, G, B from the palette's
// entry, alpha 0 for transparentIndex and 255 for every other index.
// palette holds 256 entries of three bytes (red, green, blue).
void IndexedRowToRgba(const std::uint8_t* indexes, std::size_t count, const std::uint8_t* palette,
                      std::uint8_t transparentIndex, std::uint8_t* rgba);
