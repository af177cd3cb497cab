// Level 0's band back-end: the bytes as they are, in stored blocks, which
// start and end on byte boundaries, so that bands join with nothing to find.
#pragma once

#include <memory>

#include "cli/deflate/BandDeflater.h"

namespace psd30 {

std::unique_ptr<BandDeflater> MakeStoredBandDeflater();

}  // namespace psd30
