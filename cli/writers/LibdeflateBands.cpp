// Bands through libdeflate, which always ends what it compresses with a final
// block. A band that must leave the stream open is compressed whole, then
// walked block by block to find its final block: that block's "final" bit is
// cleared, and an empty stored block after its end brings the band to a byte
// boundary (the bytes a zlib sync flush writes).
#include <libdeflate.h>

#include <algorithm>
#include <optional>

#include "cli/DeflateBlockWalk.h"
#include "cli/writers/BandDeflaters.h"

namespace psd30 {
namespace {

// Leaves the stream open after its final block: clears the block's final bit,
// then appends an empty, non-final stored block (three zero header bits, zero
// padding to the byte, length 0 and its complement).
bool KeepStreamOpen(std::vector<std::uint8_t>& out, std::size_t start) {
    const std::span<const std::uint8_t> band(out.data() + start, out.size() - start);
    const std::optional<FinalBlockBits> block = FindFinalBlock(band);
    if (!block) return false;
    out[start + block->start / 8] &= static_cast<std::uint8_t>(~(1u << (block->start % 8)));
    const std::uint64_t usedBits = block->end % 8;
    out.resize(start + (block->end + 7) / 8);
    if (usedBits != 0) out.back() &= static_cast<std::uint8_t>((1u << usedBits) - 1);
    // The header's three bits fit after the used bits of the last byte, or need a byte of their own.
    if (usedBits == 0 || usedBits > 5) out.push_back(0);
    for (const std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) out.push_back(b);
    return true;
}

class LibdeflateBandDeflater final : public BandDeflater {
public:
    explicit LibdeflateBandDeflater(int level) : compressor_(libdeflate_alloc_compressor(std::clamp(level, 0, 12))) {}
    ~LibdeflateBandDeflater() override {
        if (compressor_) libdeflate_free_compressor(compressor_);
    }
    LibdeflateBandDeflater(const LibdeflateBandDeflater&) = delete;
    LibdeflateBandDeflater& operator=(const LibdeflateBandDeflater&) = delete;

    bool Compress(std::span<const std::uint8_t> band, std::span<const std::uint8_t>, bool last,
                  std::vector<std::uint8_t>& out) override {
        if (!compressor_) return false;
        const std::size_t start = out.size();
        out.resize(start + libdeflate_deflate_compress_bound(compressor_, band.size()));
        const std::size_t written =
            libdeflate_deflate_compress(compressor_, band.data(), band.size(), out.data() + start, out.size() - start);
        out.resize(start + written);
        if (written == 0) return false;
        if (last) return true;
        return KeepStreamOpen(out, start);
    }

private:
    libdeflate_compressor* compressor_;
};

}  // namespace

std::unique_ptr<BandDeflater> MakeLibdeflateBandDeflater(int level) {
    return std::make_unique<LibdeflateBandDeflater>(level);
}

}  // namespace psd30
