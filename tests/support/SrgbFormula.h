// The sRGB curve's sample computed directly with pow, one value at a time:
// what the pixel output's quantizer must deliver (tests) and what it is
// measured against (benchmarks).
#pragma once

#include <cmath>
#include <cstdint>

#include "pixels/SrgbQuantizer.h"

// floor(m × s(x) + 0.5) for x in [0, 1].
inline std::uint32_t SrgbLevelByFormula(double x, std::uint32_t maximum) {
    const double s = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    return LinearLevel(s, maximum);
}
