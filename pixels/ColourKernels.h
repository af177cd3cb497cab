// Row kernels for colour rules on integer samples: CMYK to RGB by
// multiplication, un-matting from white, and an indexed row with one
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

// levels[i] = MultiplyLevels(inks[i], black[i]); levels may equal inks.
void MultiplyByBlack(const std::uint8_t* inks, const std::uint8_t* black, std::size_t count, std::uint8_t* levels);
void MultiplyByBlack(const std::uint16_t* inks, const std::uint16_t* black, std::size_t count, std::uint16_t* levels);

// A colour sample un-matted from white at maximum m with its alpha a: 0 when
// a = 0, else with x = c + a − m: 0 when x < 0, else min(m, (x × m + a / 2) / a)
// in integers (round half up).
inline std::uint32_t UnmatteLevel(std::uint32_t colour, std::uint32_t alpha, std::uint32_t maximum) {
    if (alpha == 0 || colour + alpha < maximum) return 0;
    const std::uint64_t x = colour + alpha - maximum;
    const std::uint64_t level = (x * maximum + alpha / 2) / alpha;
    return level < maximum ? static_cast<std::uint32_t>(level) : maximum;
}

// colours[i] = UnmatteLevel(colours[i], alpha[i], maximum), in place.
void UnmatteRow(std::uint8_t* colours, const std::uint8_t* alpha, std::size_t count);
void UnmatteRow(std::uint16_t* colours, const std::uint16_t* alpha, std::size_t count);

// Interleaved RGBA pixels from palette indexes: R, G, B from the palette's
// entry, alpha 0 for transparentIndex and 255 for every other index.
// palette holds 256 entries of three bytes (red, green, blue).
void IndexedRowToRgba(const std::uint8_t* indexes, std::size_t count, const std::uint8_t* palette,
                      std::uint8_t transparentIndex, std::uint8_t* rgba);
