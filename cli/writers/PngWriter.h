// PNG files written chunk by chunk: RGB and RGBA at 8 bits, 16-bit RGB(A) and
// gray, gray ramps as gray images, real palettes as palette images at the
// smallest bit depth their palette allows, palette indexes with further channels
// as RGBA (gray and alpha for gray palettes), the document's resolution as pHYs
// and a layer's canvas offset as oFFs.
//
// The image data is one zlib stream compressed in bands of rows chosen from the
// image's size alone; with a BandWorkshop in the options the bands compress on
// its threads while later rows arrive, and the file is the same byte for byte
// whatever the number of threads. Builds without PNG support (PS30_WITH_PNG off)
// take PngUnavailable.cpp instead.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/writers/ImageWriter.h"
#include "cli/writers/PngFilters.h"

namespace psd30 {

// What the benchmarks vary; the tool takes the defaults.
struct PngTuning {
    std::optional<FilterChoice> filters;  // default: adaptive, none at level 0 and for palettes
    std::size_t bandBytes = std::size_t{2} << 20;  // uncompressed bytes per band, about
};

bool PngAvailable();
std::unique_ptr<ImageWriter> MakePngWriter(std::FILE* stream, const ImageWriterOptions& options,
                                           const PngTuning& tuning = {});

}  // namespace psd30
