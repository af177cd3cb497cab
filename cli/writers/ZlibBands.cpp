// Bands through zlib: each band but the last ends with a sync flush (an empty
// stored block), and starts with the previous 32 KiB of input as its
// dictionary, so that the joined stream compresses as if written in one piece
// up to the band boundaries.
#include <zlib.h>

#include <algorithm>

#include "cli/writers/BandDeflaters.h"

namespace psd30 {
namespace {

constexpr std::size_t kWindowBytes = 32 * 1024;
constexpr int kRawDeflate = -15;  // no zlib header: the PNG writer writes one for the whole stream
constexpr int kMemoryLevel = 8;

class ZlibBandDeflater final : public BandDeflater {
public:
    ZlibBandDeflater(int level, ZlibStrategy strategy) : level_(std::clamp(level, 0, 9)), strategy_(strategy) {}
    ~ZlibBandDeflater() override {
        if (ready_) deflateEnd(&stream_);
    }
    ZlibBandDeflater(const ZlibBandDeflater&) = delete;
    ZlibBandDeflater& operator=(const ZlibBandDeflater&) = delete;

    bool Compress(std::span<const std::uint8_t> band, std::span<const std::uint8_t> history, bool last,
                  std::vector<std::uint8_t>& out) override {
        if (!Prepare()) return false;
        if (!history.empty()) {
            const std::span<const std::uint8_t> window = history.last(std::min(history.size(), kWindowBytes));
            if (deflateSetDictionary(&stream_, window.data(), static_cast<uInt>(window.size())) != Z_OK) return false;
        }
        const std::size_t start = out.size();
        out.resize(start + deflateBound(&stream_, static_cast<uLong>(band.size())) + 16);
        stream_.next_in = const_cast<Bytef*>(band.data());
        stream_.avail_in = static_cast<uInt>(band.size());
        stream_.next_out = out.data() + start;
        stream_.avail_out = static_cast<uInt>(out.size() - start);
        const int result = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool done = last ? result == Z_STREAM_END : result == Z_OK && stream_.avail_in == 0;
        out.resize(out.size() - stream_.avail_out);
        return done;
    }

private:
    bool Prepare() {
        if (ready_) return deflateReset(&stream_) == Z_OK;
        const int strategy = strategy_ == ZlibStrategy::Runs ? Z_RLE : Z_DEFAULT_STRATEGY;
        ready_ = deflateInit2(&stream_, level_, Z_DEFLATED, kRawDeflate, kMemoryLevel, strategy) == Z_OK;
        return ready_;
    }

    int level_;
    ZlibStrategy strategy_;
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

std::unique_ptr<BandDeflater> MakeZlibBandDeflater(int level, ZlibStrategy strategy) {
    return std::make_unique<ZlibBandDeflater>(level, strategy);
}

}  // namespace psd30
