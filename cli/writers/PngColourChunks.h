// The PNG chunks that say what an image's colours mean: iCCP, an embedded ICC
// profile, and sRGB.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace psd30 {

// The iCCP chunk's data: a profile name, compression method 0 and the
// profile as one zlib stream. Nothing when the bytes are no ICC profile of the
// image's kind (a gray profile for a gray image, an RGB one for a colour or
// palette image), which PNG readers refuse, or when they do not compress.
std::optional<std::vector<std::uint8_t>> IccpChunkData(std::span<const std::uint8_t> profile, bool grayImage);

// The sRGB chunk's data: rendering intent perceptual.
std::vector<std::uint8_t> SrgbChunkData();

}  // namespace psd30
