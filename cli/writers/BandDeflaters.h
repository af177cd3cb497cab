// The band compressors of this build: zlib's, libdeflate's where the build has
// it, the run-length encoder, and which of them a PNG level takes.
#pragma once

#include <memory>

#include "cli/deflate/BandDeflater.h"

namespace psd30 {

// The back-ends. Each keeps its compressor between bands; use one per thread.
// level is the back-end's own: 0-9 for zlib, 0-12 for libdeflate.
// Runs: zlib's run-length strategy, matches at distance 1 only (fast, and on
// noisy photographs smaller than full matching).
enum class ZlibStrategy { Default, Runs };
std::unique_ptr<BandDeflater> MakeZlibBandDeflater(int level, ZlibStrategy strategy = ZlibStrategy::Default);
std::unique_ptr<BandDeflater> MakeLibdeflateBandDeflater(int level);  // null without libdeflate

// The back-end this build encodes a PNG level with (the run-length encoder at
// level 1, libdeflate at the others where the build has it, else zlib), and
// whether it continues each band from the input before it (zlib does; the
// run-length encoder and libdeflate start afresh).
std::unique_ptr<BandDeflater> MakeBandDeflater(int pngLevel);
bool BandsTakeHistory(int pngLevel);

}  // namespace psd30
