#include "pixels/PackBits.h"

#include <algorithm>
#include <cstring>

namespace {

// The longest run one header can describe: a literal of 128, a repeat of 129.
constexpr std::size_t kLongestRun = 129;

// Runs are written in blocks: one of 16 bytes for a short run (most runs of
// photographic rows), chunks of 32 otherwise. The longest run so takes at most
// this many bytes of output.
constexpr std::size_t kShortBlock = 16;
constexpr std::size_t kChunk = 32;
constexpr std::size_t kLongestBlockWrite = (kLongestRun + kChunk - 1) / kChunk * kChunk;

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

    // While both sides have room for the longest run's blocks, copy and fill
    // whole blocks sized to the run: the compiler turns them into a few wide
    // moves, and the bytes written past the run lie inside the row and are
    // overwritten by the runs that follow. A literal's block reads at most 128
    // bytes after its header, all of them coded bytes of the row.
    while (static_cast<std::size_t>(outEnd - out) >= kLongestBlockWrite &&
           static_cast<std::size_t>(inEnd - in) > kLongestRun) {
        const auto header = static_cast<std::int8_t>(*in++);
        if (header >= 0) {
            const std::size_t length = static_cast<std::size_t>(header) + 1;
            CopyRun(out, in, length);
            in += length;
            out += length;
        } else {
            const std::size_t length = 1 - static_cast<std::ptrdiff_t>(header);
            FillRun(out, *in++, length);
            out += length;
        }
    }

    // The careful tail: every run cut to what the row and the coded bytes hold.
    while (out < outEnd && in < inEnd) {
        const auto header = static_cast<std::int8_t>(*in++);
        const auto missing = static_cast<std::size_t>(outEnd - out);
        if (header >= 0) {
            const std::size_t available = static_cast<std::size_t>(inEnd - in);
            const std::size_t length =
                std::min({static_cast<std::size_t>(header) + 1, missing, available});
            std::memcpy(out, in, length);
            in += length;
            out += length;
            if (length < static_cast<std::size_t>(header) + 1) break;
        } else {
            if (in == inEnd) break;  // a repeat header with no byte after it
            const std::size_t length =
                std::min(static_cast<std::size_t>(1 - static_cast<std::ptrdiff_t>(header)), missing);
            std::memset(out, *in++, length);
            out += length;
        }
    }
    return static_cast<std::size_t>(out - destination);
}
