// The sizes of a channel's rows, which its work buffers are made for.
#pragma once

#include <algorithm>
#include <cstdint>

#include "document/BigEndian.h"

// Bytes of a row of w pixels at `depth` bits each, as the file holds it unpacked.
inline std::int64_t PackedRowBytes(std::int32_t depth, std::int64_t w) { return (depth * w + 7) / 8; }

// Entry `row` of a table of big-endian row byte counts of `entryBytes` bytes
// each (2, or 4 in large documents).
inline std::uint32_t RowLengthAt(const std::uint8_t* rowLengths, std::uint32_t entryBytes, std::int64_t row) {
    const std::uint8_t* entry = rowLengths + entryBytes * row;
    return entryBytes == 4 ? LoadUInt32BE(entry) : LoadUInt16BE(entry);
}

// The largest of `rows` row byte counts.
inline std::uint32_t LargestRowLength(const std::uint8_t* rowLengths, std::uint32_t entryBytes, std::int64_t rows) {
    std::uint32_t largest = 0;
    for (std::int64_t r = 0; r < rows; ++r) largest = std::max(largest, RowLengthAt(rowLengths, entryBytes, r));
    return largest;
}
