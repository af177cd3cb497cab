#include "pixels/PackBits.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs are written in blocks: one of 16 bytes for a short run (most runs of
// photographic rows), chunks of 32 otherwise.
constexpr std::size_t kShortBlock = 16;
constexpr std::size_t kChunk = 32;

// The bytes CopyRun and FillRun write (and CopyRun reads) for a run.
constexpr std::size_t BlockBytes(std::size_t length) {
    return length <= kShortBlock ? kShortBlock : (length + kChunk - 1) / kChunk * kChunk;
}

inline void CopyRun(std::uint8_t* out, const std::uint8_t* in, std::size_t length) {
    if (length <= kShortBlock) {
        std::memcpy(out, in, kShortBlock);
        return;
    }
    for (std::size_t done = 0; done < length; done += kChunk) std::memcpy(out + done, in + done, kChunk);
}

inline void FillRun(std::uint8_t* out, std::uint8_t value, std::size_t length) {
    if (length <= kShortBlock) {
        std::memset(out, value, kShortBlock);
        return;
    }
    for (std::size_t done = 0; done < length; done += kChunk) std::memset(out + done, value, kChunk);
}

}  // namespace

std::size_t DecodePackBits(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* destination,
                           std::size_t outputLength) {
    const std::uint8_t* in = source;
    const std::uint8_t* const inEnd = source + sourceLength;
    std::uint8_t* out = destination;
    std::uint8_t* const outEnd = destination + outputLength;

    // A run whose whole block fits both sides is copied or filled as whole
    // blocks sized to it: the compiler turns them into a few wide moves, and
    // the bytes written past the run lie inside the row and are overwritten by
    // the runs that follow (or, where the coded bytes end first, lie past the
    // returned count, inside the row). The check is per run, not for the
    // longest run, so that only a row's last runs take the careful way.
    while (out < outEnd && in < inEnd) {
        const auto header = static_cast<std::int8_t>(*in++);
        const auto missing = static_cast<std::size_t>(outEnd - out);
        const auto available = static_cast<std::size_t>(inEnd - in);
        if (header >= 0) {
            const std::size_t length = static_cast<std::size_t>(header) + 1;
            if (BlockBytes(length) <= missing && BlockBytes(length) <= available) {
                CopyRun(out, in, length);
                in += length;
                out += length;
                continue;
            }
            // Cut to what the row and the coded bytes hold.
            const std::size_t cut = std::min({length, missing, available});
            std::memcpy(out, in, cut);
            in += cut;
            out += cut;
            if (cut < length) break;
        } else {
            if (in == inEnd) break;  // a repeat header with no byte after it
            const std::size_t length = 1 - static_cast<std::ptrdiff_t>(header);
            if (BlockBytes(length) <= missing) {
                FillRun(out, *in++, length);
                out += length;
                continue;
            }
            const std::size_t cut = std::min(length, missing);
            std::memset(out, *in++, cut);
            out += cut;
        }
    }
    return static_cast<std::size_t>(out - destination);
}
