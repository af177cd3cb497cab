// The stand-in for builds without PNG support: every PNG export is refused.
#include "cli/ExportPipeline.h"
#include "cli/PngWriter.h"

namespace psd30 {

bool PngAvailable() { return false; }

std::unique_ptr<ImageWriter> MakePngWriter(std::FILE*, const ImageWriterOptions&, const PngTuning&) { return nullptr; }

// Without PNG files nothing is worth threads: images are written as they arrive.
std::unique_ptr<ExportPipeline> MakeExportPipeline(bool, std::size_t) { return MakeSerialPipeline(); }
std::size_t DefaultJobs() { return 1; }

}  // namespace psd30
