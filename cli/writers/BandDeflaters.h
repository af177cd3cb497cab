// The band compressors of the PNG levels. Each keeps its compressor between
// bands; use one per thread.
#pragma once

#include <memory>

#include "cli/deflate/BandDeflater.h"

namespace psd30 {

// level is the back-end's own: 0-3 for ISA-L, 0-12 for libdeflate.
std::unique_ptr<BandDeflater> MakeIsalBandDeflater(int level);
std::unique_ptr<BandDeflater> MakeLibdeflateBandDeflater(int level);

// The back-end a PNG level is encoded with: stored blocks at 0, the run-length
// encoder at 1, ISA-L at 2-3, libdeflate at 4-9.
std::unique_ptr<BandDeflater> MakeBandDeflater(int pngLevel);

}  // namespace psd30
