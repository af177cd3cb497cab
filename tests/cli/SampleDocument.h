// The bundled sample document (samples/sample.psd): an RGB picture with four
// layers (one hidden, one with a user mask, blend mode and a Mac Roman name)
// and two guides. Its pixels follow simple rules so tests can predict them.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/PsdBuilder.h"

namespace sample {

inline constexpr std::int32_t kWidth = 128;
inline constexpr std::int32_t kHeight = 96;

// Layer rectangles (top, left, bottom, right).
struct Rect {
    std::int32_t top, left, bottom, right;
};
inline constexpr Rect kBackground{0, 0, kHeight, kWidth};
inline constexpr Rect kSun{12, 16, 52, 56};
inline constexpr Rect kSign{56, 40, 88, 112};
inline constexpr Rect kSignMask{56, 40, 88, 84};  // the sign's right part lies outside: hidden
inline constexpr Rect kNote{4, 100, 12, 124};

// The background's colour at (x, y).
std::uint8_t BackgroundRed(std::int32_t x, std::int32_t y);
std::uint8_t BackgroundGreen(std::int32_t x, std::int32_t y);
inline constexpr std::uint8_t kBackgroundBlue = 160;
// The sun's transparency at (x, y) relative to its rectangle.
std::uint8_t SunAlpha(std::int32_t x, std::int32_t y);
// The sign's user mask at (x, y) relative to the mask rectangle.
std::uint8_t SignMask(std::int32_t x, std::int32_t y);

// The composite image's red, green and blue planes.
std::vector<psdtest::Plane> CompositePlanes();

psdtest::Document SampleDocument();

}  // namespace sample
