// PNG files through libpng: RGB and RGBA at 8 bits, 16-bit RGB(A), palette
// images as palette PNGs at the smallest bit depth their palette allows (1-bit
// documents as 1-bit PNGs), palette indexes with further channels expanded to
// RGBA, and the document's resolution as pHYs. Builds without libpng
// (PS30_WITH_PNG off) take PngUnavailable.cpp instead.
#pragma once

#include <cstdio>
#include <memory>

#include "cli/ImageWriter.h"

namespace psd30 {

bool PngAvailable();
std::unique_ptr<ImageWriter> MakePngWriter(std::FILE* stream, const ImageWriterOptions& options);

}  // namespace psd30
