// Bands through libdeflate, which always ends what it compresses with a final
// block. A band that must leave the stream open is compressed whole, then
// inflated by zlib, which stops at each block boundary and tells where it is:
// the last block's "final" bit is cleared, and an empty stored block after its
// end brings the band to a byte boundary (the bytes a zlib sync flush writes).
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "cli/writers/BandDeflaters.h"

namespace psd30 {
namespace {

struct FinalBlockBits {
    std::uint64_t start = 0;  // the first bit of the final block's header
    std::uint64_t end = 0;    // the bit just after the final block
};

// Bit positions count from the least significant bit of the first byte. The
// data is inflated into sink, over and over: with room for the whole band,
// inflate never has to keep a window of its own.
std::optional<FinalBlockBits> FindFinalBlock(std::span<const std::uint8_t> deflated, std::vector<std::uint8_t>& sink) {
    if (deflated.size() > UINT_MAX || sink.size() > UINT_MAX) return std::nullopt;
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = const_cast<Bytef*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    // With Z_BLOCK inflate returns at each block's end, telling in data_type
    // the unused bits of the last byte it took, 128 for "at a block's end" and
    // 64 for "that block was the final one".
    FinalBlockBits bits;
    bool ended = false;
    while (!ended) {
        if (stream.avail_out == 0) {
            stream.next_out = sink.data();
            stream.avail_out = static_cast<uInt>(sink.size());
        }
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

// Leaves the stream open after its final block: clears the block's final bit,
// then appends an empty, non-final stored block (three zero header bits, zero
// padding to the byte, length 0 and its complement).
bool KeepStreamOpen(UninitialisedBytes& out, std::size_t start, std::vector<std::uint8_t>& sink) {
    const std::span<const std::uint8_t> band(out.data() + start, out.size() - start);
    const std::optional<FinalBlockBits> block = FindFinalBlock(band, sink);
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

    bool Compress(std::span<const std::uint8_t> band, bool last, UninitialisedBytes& out) override {
        if (!compressor_) return false;
        const std::size_t start = out.size();
        ResizeUnwritten(out, start + libdeflate_deflate_compress_bound(compressor_, band.size()));
        const std::size_t written =
            libdeflate_deflate_compress(compressor_, band.data(), band.size(), out.data() + start, out.size() - start);
        out.resize(start + written);
        if (written == 0) return false;
        if (last) return true;
        sink_.resize(std::max(band.size(), kLeastSinkBytes));
        return KeepStreamOpen(out, start, sink_);
    }

private:
    static constexpr std::size_t kLeastSinkBytes = 64 * 1024;
    libdeflate_compressor* compressor_;
    std::vector<std::uint8_t> sink_;  // what the walk over a band inflates, thrown away
};

}  // namespace

std::unique_ptr<BandDeflater> MakeLibdeflateBandDeflater(int level) {
    return std::make_unique<LibdeflateBandDeflater>(level);
}

}  // namespace psd30
