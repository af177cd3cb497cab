// Finds where a raw deflate stream's final block starts and where the stream
// ends, without producing the data: block headers are parsed and the codes'
// symbols and extra bits skipped, with no window and no copying. A band that
// must leave its stream open needs those two bit positions and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace psd30 {

// Bit positions count from the least significant bit of the stream's first byte.
struct FinalBlockBits {
    std::uint64_t start = 0;  // the first bit of the final block's header
    std::uint64_t end = 0;    // the bit just after the final block
    friend bool operator==(const FinalBlockBits&, const FinalBlockBits&) = default;
};

// Nullopt when the stream is malformed or the data ends before the final block
// does: the walk accepts what zlib's raw inflate accepts, up to the final
// block's end (bytes after it are not looked at). It never reads outside
// deflated, whatever the bytes.
std::optional<FinalBlockBits> FindFinalBlock(std::span<const std::uint8_t> deflated);

}  // namespace psd30
