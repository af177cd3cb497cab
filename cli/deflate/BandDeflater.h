// Compresses one zlib stream in bands, each on its own and in any order (one
// thread each), so that the bands' outputs joined in order are the stream's
// deflate data. Every band but the last ends on a byte boundary with the stream
// still open; the last one ends it. A band never refers to the data before it,
// so its output depends on its own bytes alone.
#pragma once

#include <cstdint>
#include <span>

#include "cli/deflate/UninitialisedBytes.h"

namespace psd30 {

class BandDeflater {
public:
    virtual ~BandDeflater() = default;
    // Appends the deflate data of band to out. False when the compressor
    // failed (out of memory). out may be given room for the worst case: what
    // lies past the bytes written is never written, so its pages are never
    // made resident.
    virtual bool Compress(std::span<const std::uint8_t> band, bool last, UninitialisedBytes& out) = 0;
};

}  // namespace psd30
