// The stand-in for builds without libpng: every PNG export is refused.
#include "cli/PngWriter.h"

namespace psd30 {

bool PngAvailable() { return false; }

std::unique_ptr<ImageWriter> MakePngWriter(std::FILE*, const ImageWriterOptions&) { return nullptr; }

}  // namespace psd30
