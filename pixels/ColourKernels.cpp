/*
 * Turns rows of palette indexes into interleaved RGBA for a single transparent index.
 */
#include "pixels/ColourKernels.h"

void IndexedRowToRgba(const std::uint8_t* indexes, std::size_t count, const std::uint8_t* palette,
                      std::uint8_t transparentIndex, std::uint8_t* rgba) {
    for (std::size_t i = 0; i < count; ++i) {
        // The largest index, 255, starts at byte 765, so no read passes the table's 768 bytes.
        const std::uint8_t* entry = palette + 3 * std::size_t{indexes[i]};
        rgba[4 * i] = entry[0];
        rgba[4 * i + 1] = entry[1];
        rgba[4 * i + 2] = entry[2];
        rgba[4 * i + 3] = indexes[i] == transparentIndex ? 0 : 255;
    }
}
