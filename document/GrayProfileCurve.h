// The tone curve of a gray ICC profile (its 'kTRC' tag) as one gamma: the
// exponent taking the gray's share of white to its luminance. A curve of
// points is taken at its middle point (the curves Photoshop writes, gamma
// and dot gain, are close to a power there and at every other point).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Nothing when the bytes hold no gray tone curve this reads (or one out of bounds).
std::optional<double> GrayProfileGamma(std::span<const std::uint8_t> profile);
