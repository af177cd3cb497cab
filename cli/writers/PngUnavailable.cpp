// The stand-in for builds without PNG support: every PNG export is refused.
#include "cli/writers/PngWriter.h"

namespace psd30 {

bool PngAvailable() { return false; }

std::unique_ptr<ImageWriter> MakePngWriter(std::FILE*, const ImageWriterOptions&, const PngTuning&) { return nullptr; }

}  // namespace psd30
