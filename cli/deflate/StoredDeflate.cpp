/*
 * Splits a band into stored deflate blocks, each a five-byte header followed by at most 65535
 * bytes copied unchanged. No state passes between calls, so the output depends only on the band
 * and the last flag.
 */
#include "cli/deflate/StoredDeflate.h"

#include <algorithm>
#include <cstddef>

namespace psd30 {
namespace {

constexpr std::size_t kMaxStoredBytes = 65535;
constexpr std::size_t kHeaderBytes = 5;  // the header's byte (final bit, type 00, padding), the length twice

class StoredBandDeflater final : public BandDeflater {
public:
    bool Compress(std::span<const std::uint8_t> band, bool last, UninitialisedBytes& out) override {
        // One header too many is reserved when the size is a nonzero multiple of 65535.
        out.reserve(out.size() + band.size() + kHeaderBytes * (band.size() / kMaxStoredBytes + 1));
        std::size_t at = 0;
        do {  // an empty band is one empty block
            const std::size_t n = std::min(kMaxStoredBytes, band.size() - at);
            // Only the closing block of the last band is final: 70000 bytes make blocks of 65535
            // and 4465, and just the second can carry the bit.
            const bool final = last && at + n == band.size();
            const auto length = static_cast<std::uint32_t>(n);
            const std::uint32_t complement = ~length & 0xFFFFu;
            // Low byte first: length 4465 (0x1171) is written 71 11, its complement 8E EE.
            for (const std::uint32_t byte : {final ? 1u : 0u, length & 0xFFu, length >> 8, complement & 0xFFu, complement >> 8}) {
                out.push_back(static_cast<std::uint8_t>(byte));
            }
            out.insert(out.end(), band.begin() + static_cast<std::ptrdiff_t>(at), band.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
        } while (at < band.size());
        return true;
    }
};

}  // namespace

std::unique_ptr<BandDeflater> MakeStoredBandDeflater() { return std::make_unique<StoredBandDeflater>(); }

}  // namespace psd30
