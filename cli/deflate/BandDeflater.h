// Compresses one zlib stream in bands, each on its own and in any order (one
// thread each), so that the bands' outputs joined in order are the stream's
// deflate data. Every band but the last ends on a byte boundary with the stream
// still open; the last one ends it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace psd30 {

class BandDeflater {
public:
    virtual ~BandDeflater() = default;
    // Appends the deflate data of band to out. history is the input just before
    // the band (at most 32 KiB are used; a back-end may ignore it). False when
    // the compressor failed (out of memory).
    virtual bool Compress(std::span<const std::uint8_t> band, std::span<const std::uint8_t> history, bool last,
                          std::vector<std::uint8_t>& out) = 0;
};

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
