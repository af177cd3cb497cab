// Compresses one zlib stream in bands, each on its own and in any order (one
// thread each), so that the bands' outputs joined in order are the stream's
// deflate data. Every band but the last ends on a byte boundary with the stream
// still open; the last one ends it. A band never refers to the data before it,
// so its output depends on its own bytes alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace psd30 {

class BandDeflater {
public:
    virtual ~BandDeflater() = default;
    // Appends the deflate data of band to out. False when the compressor
    // failed (out of memory).
    virtual bool Compress(std::span<const std::uint8_t> band, bool last, std::vector<std::uint8_t>& out) = 0;
};

}  // namespace psd30
