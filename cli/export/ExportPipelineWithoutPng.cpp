// The export's pipeline in builds without PNG support.
#include "cli/export/ExportPipeline.h"

namespace psd30 {

// Without PNG files nothing is worth threads: images are written as they arrive.
std::unique_ptr<ExportPipeline> MakeExportPipeline(bool, std::size_t) { return MakeSerialPipeline(); }
std::size_t DefaultJobs() { return 1; }

}  // namespace psd30
