// Packing decoded 1-bit rows (one byte per pixel: 0 set, 1 clear) back into
// rows of one bit per pixel, in place.
#pragma once

#include <cstdint>

// Row r of width bytes at base + r * width becomes row r of (width + 7) / 8
// bytes at base + r * ((width + 7) / 8): first pixel in the most significant
// bit, a set bit where the sample is 0, unused low bits of the last byte clear.
void PackBitRows(std::uint8_t* base, std::int32_t width, std::int32_t height);
