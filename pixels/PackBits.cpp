#include "pixels/PackBits.h"

#include <algorithm>
#include <cstring>

namespace {

// The longest run one header can describe: a literal of 128, a repeat of 129.
constexpr std::size_t kLongestRun = 129;

}  // namespace

std::size_t DecodePackBits(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* destination,
                           std::size_t outputLength) {
    const std::uint8_t* in = source;
    const std::uint8_t* const inEnd = source + sourceLength;
    std::uint8_t* out = destination;
    std::uint8_t* const outEnd = destination + outputLength;

    // While both sides have room for the longest run (and its bytes), copy and
    // fill fixed-size blocks: the compiler turns them into a few wide moves, and
    // the bytes written past the run lie inside the row and are overwritten by
    // the runs that follow.
    while (outEnd - out > static_cast<std::ptrdiff_t>(kLongestRun) &&
           inEnd - in > static_cast<std::ptrdiff_t>(kLongestRun)) {
        const auto header = static_cast<std::int8_t>(*in++);
        if (header >= 0) {
            const std::size_t length = static_cast<std::size_t>(header) + 1;
            std::memcpy(out, in, 128);
            in += length;
            out += length;
        } else {
            const std::size_t length = 1 - static_cast<std::ptrdiff_t>(header);
            std::memset(out, *in++, kLongestRun);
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
