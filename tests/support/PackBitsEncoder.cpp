/*
 * Turns bytes into PackBits runs and back. The encoder scans once, leaves stretches too short to
 * repeat pending from literalStart, and flushes them as literals just before the next repeat run
 * or at the end of the input. The decoder reads one header at a time and lets it decide how many
 * bytes to take.
 */
#include "tests/support/PackBitsEncoder.h"

#include <algorithm>
#include <cstddef>

namespace psdtest {
namespace {

constexpr std::size_t kMaxRun = 128;

void AppendLiteral(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kMaxRun);
        out.push_back(static_cast<std::uint8_t>(n - 1));
        out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
    }
}

}  // namespace

std::vector<std::uint8_t> PackBitsEncode(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    std::size_t literalStart = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = 1;
        while (i + run < bytes.size() && run < kMaxRun && bytes[i + run] == bytes[i]) ++run;
        if (run >= 3) {
            AppendLiteral(bytes.subspan(literalStart, i - literalStart), out);
            // A run of 3 gives header 254 and a run of 128 gives 129, so the kMaxRun cap keeps the
            // header clear of 128.
            out.push_back(static_cast<std::uint8_t>(257 - run));
            out.push_back(bytes[i]);
            i += run;
            literalStart = i;
        } else {
            // literalStart stays put, so one or two equal bytes join the pending literal.
            i += run;
        }
    }
    AppendLiteral(bytes.subspan(literalStart), out);
    return out;
}

std::vector<std::uint8_t> PackBitsEncodeLiteral(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    AppendLiteral(bytes, out);
    return out;
}

std::vector<std::uint8_t> PackBitsDecode(std::span<const std::uint8_t> coded) {
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < coded.size()) {
        const std::uint8_t header = coded[i++];
        if (header < 128) {
            const std::size_t n = std::size_t{header} + 1;
            // Nothing of a cut literal run is copied; comparing with the bytes left avoids reading
            // past the end.
            if (coded.size() - i < n) break;
            out.insert(out.end(), coded.begin() + static_cast<std::ptrdiff_t>(i),
                       coded.begin() + static_cast<std::ptrdiff_t>(i + n));
            i += n;
        } else if (header > 128) {
            if (i >= coded.size()) break;
            out.insert(out.end(), 257 - std::size_t{header}, coded[i++]);
        }
    }
    return out;
}

}  // namespace psdtest
