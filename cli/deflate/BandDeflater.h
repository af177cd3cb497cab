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
// level is the back-end's own: 0-3 for ISA-L, 0-12 for libdeflate. None takes
// history: each band starts afresh.
std::unique_ptr<BandDeflater> MakeIsalBandDeflater(int level);
std::unique_ptr<BandDeflater> MakeLibdeflateBandDeflater(int level);

// The back-end a PNG level is encoded with: stored at 0, the run-length
// encoder at 1, ISA-L at 2-3, libdeflate at 4-9.
std::unique_ptr<BandDeflater> MakeBandDeflater(int pngLevel);
inline bool BandsTakeHistory(int) { return false; }  // TEMP

}  // namespace psd30
