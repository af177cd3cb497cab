/*
 * Brings the rows from preparedRows up to endRow, cut to the image height, to their starting state
 * before channels write them.
 */
#include "pixels/PixelSink.h"

#include <cstring>

void PixelSink::PrepareRows(std::int32_t endRow) {
    if (endRow > height) endRow = height;
    for (std::int32_t row = preparedRows; row < endRow; ++row) {
        std::uint8_t* pixels = Row(row);
        // Clearing comes first, since it would erase the opaque alpha.
        if (clearRows) std::memset(pixels, 0, RowBytes());
        if (opaqueComponent >= 0) {
            // All ones is the largest value at either component width.
            const std::size_t step = PixelBytes();
            std::uint8_t* alpha = pixels + static_cast<std::size_t>(opaqueComponent) * componentBytes;
            for (std::int32_t column = 0; column < width; ++column, alpha += step)
                std::memset(alpha, 0xFF, static_cast<std::size_t>(componentBytes));
        }
    }
    // Within a band this only grows, so stored samples are not cleared again.
    if (endRow > preparedRows) preparedRows = endRow;
}
