// Rounding multiplies that combine two alpha values.
#pragma once

#include <cstdint>

// a * b / 255 rounded to the nearest integer, with a multiply and a shift:
// the intermediate stays below 2^32 for every pair of bytes.
constexpr std::uint8_t MulDiv255(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::uint8_t>((a * b * 65793u + 8388608u) >> 24);
}

// The same for 16-bit samples: (a * b + 32767) / 65535.
constexpr std::uint16_t MulDiv65535(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::uint16_t>((std::uint64_t{a} * b + 32767u) / 65535u);
}
