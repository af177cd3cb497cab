// Fuzz target: the run-length deflate encoder and its code-length limiter.
//
// Input: byte 0 and 1 give the band size (little-endian, plus one); the rest
// is the data, cut into bands of that size, each compressed on its own, the
// last one ending the stream. The joined bands must inflate (zlib) to exactly
// the data, ending the stream at their very end, and each band but the last
// must end byte-aligned with an empty stored block. The same bytes, read as
// 16-bit counts of a literal/length alphabet, must get a complete code of at
// most 15 bits (and 7 for the first 19, as a code-length alphabet).
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "cli/deflate/RunLengthDeflate.h"

namespace {

void CheckJoinedBands(std::span<const std::uint8_t> data, std::size_t bandSize) {
    const std::unique_ptr<psd30::BandDeflater> deflater = psd30::MakeRunLengthBandDeflater();
    psd30::UninitialisedBytes joined;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(bandSize, data.size() - at);
        const bool last = at + n == data.size();
        if (!deflater->Compress(data.subspan(at, n), last, joined)) std::abort();
        const std::uint8_t open[] = {0, 0, 0xFF, 0xFF};
        if (!last && (joined.size() < 4 || !std::equal(joined.end() - 4, joined.end(), open))) std::abort();
        at += n;
    } while (at < data.size());

    std::vector<std::uint8_t> inflated(data.size() + 1);
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) std::abort();
    stream.next_in = joined.data();
    stream.avail_in = static_cast<uInt>(joined.size());
    stream.next_out = inflated.data();
    stream.avail_out = static_cast<uInt>(inflated.size());
    const int result = inflate(&stream, Z_FINISH);
    const bool matches = result == Z_STREAM_END && stream.avail_in == 0 && stream.total_out == data.size() &&
                         std::equal(data.begin(), data.end(), inflated.begin());
    inflateEnd(&stream);
    if (!matches) std::abort();
}

void CheckCodeLengths(std::span<const std::uint8_t> bytes, std::size_t symbols, unsigned maxBits) {
    std::vector<std::uint32_t> counts(symbols, 0);
    for (std::size_t s = 0; s < symbols && 2 * s + 1 < bytes.size(); ++s) {
        counts[s] = static_cast<std::uint32_t>(bytes[2 * s] | bytes[2 * s + 1] << 8);
    }
    const std::vector<std::uint8_t> lengths = psd30::LimitedCodeLengths(counts, maxBits);
    const auto used = static_cast<std::size_t>(std::count_if(counts.begin(), counts.end(), [](std::uint32_t c) { return c != 0; }));
    std::uint64_t space = 0;
    for (std::size_t s = 0; s < symbols; ++s) {
        if (lengths[s] > maxBits || (lengths[s] == 0) != (counts[s] == 0)) std::abort();
        if (lengths[s] != 0) space += std::uint64_t{1} << (maxBits - lengths[s]);
    }
    if (used >= 2 && space != (std::uint64_t{1} << maxBits)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t bandSize = (bytes[0] | std::size_t{bytes[1]} << 8) + 1;
    const std::span<const std::uint8_t> data(bytes + 2, size - 2);
    CheckJoinedBands(data, bandSize);
    CheckCodeLengths(data, 286, 15);
    CheckCodeLengths(data, 19, 7);
    return 0;
}
