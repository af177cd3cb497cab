// The sizes of a channel's rows, which its work buffers are made for.
#pragma once

#include <algorithm>
#include <cstdint>

#include "document/BigEndian.h"

// Bytes of a row of w pixels at `depth` bits each, as the file holds it unpacked.
inline std::int64_t PackedRowBytes(std::int32_t depth, std::int64_t w) { return (depth * w + 7) / 8; }

// The largest of `rows` big-endian 16-bit row byte counts.
inline std::uint32_t LargestRowLength(const std::uint8_t* rowLengths, std::int64_t rows) {
    std::uint32_t largest = 0;
    for (std::int64_t r = 0; r < rows; ++r) largest = std::max<std::uint32_t>(largest, LoadUInt16BE(rowLengths + 2 * r));
    return largest;
}
