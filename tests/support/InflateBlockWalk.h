// The reference for the deflate block walk: zlib's raw inflate, stopping at
// each block boundary (Z_BLOCK), reports where the final block starts and where
// the stream ends, decoding everything on the way.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cli/DeflateBlockWalk.h"

namespace psdtest {

// sinkBytes: what inflate decodes into, over and over; with room for all of
// the output it never has to keep a window of its own.
inline std::optional<psd30::FinalBlockBits> InflateFinalBlock(std::span<const std::uint8_t> deflated,
                                                             std::size_t sinkBytes = 64 * 1024) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
    std::vector<std::uint8_t> sink(sinkBytes);
    stream.next_in = const_cast<Bytef*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    // At a block's end inflate tells in data_type the unused bits of the last
    // byte it took, 128 for "at a block's end" and 64 for "the final block".
    psd30::FinalBlockBits bits;
    bool ended = false;
    while (!ended) {
        stream.next_out = sink.data();
        stream.avail_out = static_cast<uInt>(sink.size());
        if (inflate(&stream, Z_BLOCK) != Z_OK) break;
        if ((stream.data_type & 128) == 0) continue;
        const std::uint64_t bit = stream.total_in * std::uint64_t{8} - static_cast<unsigned>(stream.data_type & 7);
        ended = (stream.data_type & 64) != 0;
        (ended ? bits.end : bits.start) = bit;
    }
    inflateEnd(&stream);
    if (!ended) return std::nullopt;
    return bits;
}

}  // namespace psdtest
