// Bands through ISA-L's deflate: every band but the last ends with a sync
// flush (its blocks closed, then an empty stored block to the byte boundary),
// so that bands join as they are, each started afresh.
//
// Each band is compressed twice, matching over the full 32 KiB window and over
// the last two bytes only, and the smaller kept. After the row filters a
// photograph is noise in which far matches are mostly chance: ISA-L's greedy
// search takes them and writes more than literals would: about 15% more than
// with the short window. Flat graphics repeat far back, and there the full
// window is much the smaller.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <climits>

#include "cli/writers/BandDeflaters.h"

namespace psd30 {
namespace {

// The working memory ISA-L documents for each of its levels (level 0 needs none).
constexpr std::array<std::size_t, 4> kLevelBufferBytes = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT,
                                                          ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};

// Log2 of the farthest match: ISA-L's 0 is its full window.
constexpr std::array<std::uint16_t, 2> kWindowBits = {0, 1};

// Room for a band's deflate data on the first try: its size and a little more,
// as stored blocks would take; more is given whenever ISA-L fills it.
std::size_t FirstRoom(std::size_t bandBytes) { return bandBytes + bandBytes / 64 + 1024; }

class IsalBandDeflater final : public BandDeflater {
public:
    explicit IsalBandDeflater(int level)
        : level_(static_cast<std::uint32_t>(std::clamp(level, ISAL_DEF_MIN_LEVEL, ISAL_DEF_MAX_LEVEL))),
          levelBuffer_(kLevelBufferBytes[level_]) {}

    bool Compress(std::span<const std::uint8_t> band, bool last, UninitialisedBytes& out) override {
        if (band.size() > UINT32_MAX) return false;
        const std::size_t start = out.size();
        if (!CompressWith(kWindowBits[0], band, last, out)) return false;
        for (std::size_t i = 1; i < kWindowBits.size(); ++i) {
            other_.clear();
            if (!CompressWith(kWindowBits[i], band, last, other_)) return false;
            if (other_.size() >= out.size() - start) continue;
            out.resize(start);
            out.insert(out.end(), other_.begin(), other_.end());
        }
        return true;
    }

private:
    bool CompressWith(std::uint16_t windowBits, std::span<const std::uint8_t> band, bool last, UninitialisedBytes& out) {
        Start(windowBits, band, last);
        const std::size_t start = out.size();
        ResizeUnwritten(out, start + FirstRoom(band.size()));
        std::size_t written = 0;
        for (;;) {
            const std::size_t room = std::min<std::size_t>(out.size() - start - written, UINT32_MAX);
            stream_.next_out = out.data() + start + written;
            stream_.avail_out = static_cast<std::uint32_t>(room);
            if (isal_deflate(&stream_) != COMP_OK) return false;
            written += room - stream_.avail_out;
            if (stream_.avail_out != 0) break;  // ISA-L stops early only when the output is full
            out.resize(out.size() + out.size() / 2);
        }
        out.resize(start + written);
        return Finished(last);
    }

    void Start(std::uint16_t windowBits, std::span<const std::uint8_t> band, bool last) {
        isal_deflate_init(&stream_);
        stream_.level = level_;
        stream_.level_buf = levelBuffer_.empty() ? nullptr : levelBuffer_.data();
        stream_.level_buf_size = static_cast<std::uint32_t>(levelBuffer_.size());
        stream_.hist_bits = windowBits;
        stream_.gzip_flag = IGZIP_DEFLATE;  // raw: the PNG writer wraps the joined stream itself
        stream_.end_of_stream = last ? 1 : 0;
        stream_.flush = last ? NO_FLUSH : SYNC_FLUSH;
        stream_.next_in = const_cast<std::uint8_t*>(band.data());
        stream_.avail_in = static_cast<std::uint32_t>(band.size());
    }

    // All input taken and, for the last band, the stream ended; for the
    // others, the flush written (ISA-L is back before a new block's header).
    bool Finished(bool last) const {
        const isal_zstate_state state = stream_.internal_state.state;
        return stream_.avail_in == 0 && state == (last ? ZSTATE_END : ZSTATE_NEW_HDR);
    }

    std::uint32_t level_;
    std::vector<std::uint8_t> levelBuffer_;
    UninitialisedBytes other_;  // the band through a later window, while it is compared
    isal_zstream stream_{};
};

}  // namespace

std::unique_ptr<BandDeflater> MakeIsalBandDeflater(int level) { return std::make_unique<IsalBandDeflater>(level); }

}  // namespace psd30
