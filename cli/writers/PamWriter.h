// Netpbm PAM files in the tuple types other programs read: RGB and RGB_ALPHA,
// GRAYSCALE and GRAYSCALE_ALPHA (gray palettes, 16-bit gray), BLACKANDWHITE
// (1-bit rows, and two-entry black and white palettes), CMYK(_ALPHA) as
// delivered; other palettes are expanded to RGB or RGB_ALPHA, as PAM has no
// palette. 16-bit samples are written big-endian, as PAM stores them.
#pragma once

#include <cstdio>
#include <memory>

#include "cli/writers/ImageWriter.h"

namespace psd30 {

std::unique_ptr<ImageWriter> MakePamWriter(std::FILE* stream);

}  // namespace psd30
