// Compresses one zlib stream in bands, each on its own and in any order (one
// thread each), so that the bands' outputs joined in order are the stream's
// deflate data. Every band but the last ends on a byte boundary with the stream
// still open; the last one ends it.
#pragma once

#include <cstdint>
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

}  // namespace psd30
