/*
 * Turns the patterns a layer style or fill layer refers to into float tiles in the document's
 * working form. PatternIdsOf collects the ids wanted, and Load reads the document's pattern blocks
 * one after another and passes each pattern with a wanted id to Add. Add has DecodePatternTile
 * check the mode and the coded rows, unpack each channel to bytes and write them as interleaved
 * samples with alpha last. The finished tiles only point into the samples held in decoded_, so
 * they last until the next Load. A pattern that cannot be decoded gives no tile, and the others
 * still load.
 */
#include "render/effects/PatternTiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "pixels/PackBits.h"

namespace {

// Pattern blocks larger than any Photoshop writes are not read.
constexpr std::uint64_t kMostPatternBlockBytes = std::uint64_t{1} << 28;

// Whether the coded rows can hold the channel's rows: raw rows all there,
// PackBits counts within the data and each large enough for its row (a
// 2-byte run gives at most 128 bytes), so that nothing is allocated for rows
// the data cannot give.
bool RowsCanFill(const PatternChannel& channel, std::int32_t width, std::int32_t height) {
    // The checks run before any sample buffer is sized from the pattern's width and height, which
    // come from the file. Each PackBits row has a two-byte big-endian count in rowCounts.
    const std::uint64_t rowBytes = channel.RowBytes(width);
    if (channel.compression == PatternCompression::kRaw) return channel.rows.size() >= rowBytes * std::uint64_t(height);
    if (channel.rowCounts.size() < std::size_t(height) * 2) return false;
    std::uint64_t total = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint64_t count = std::uint64_t{channel.rowCounts[2 * y]} << 8 | channel.rowCounts[2 * y + 1];
        // Two bytes give at most 128, so one gives at most 64: a row of 1000 bytes needs a count
        // of at least 16 (16 * 64 = 1024), and 15 (960) is refused.
        if (count * 64 < rowBytes) return false;
        total += count;
    }
    return total <= channel.rows.size();
}

// The channel's rows decoded into rowBytes * height bytes; false where a
// row's codes run out before it is whole.
bool DecodeRows(const PatternChannel& channel, std::int32_t width, std::int32_t height,
                std::vector<std::uint8_t>& bytes) {
    const std::size_t rowBytes = channel.RowBytes(width);
    bytes.assign(rowBytes * static_cast<std::size_t>(height), 0);
    if (channel.compression == PatternCompression::kRaw) {
        if (channel.rows.size() < bytes.size()) return false;
        std::memcpy(bytes.data(), channel.rows.data(), bytes.size());
        return true;
    }
    std::size_t at = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::size_t count = std::size_t{channel.rowCounts[2 * y]} << 8 | channel.rowCounts[2 * y + 1];
        // Since at never passes the size of the rows, the subtraction cannot wrap below zero.
        if (count > channel.rows.size() - at) return false;
        std::uint8_t* row = bytes.data() + rowBytes * static_cast<std::size_t>(y);
        if (DecodePackBits(channel.rows.data() + at, count, row, rowBytes) != rowBytes) return false;
        at += count;
    }
    return true;
}

// Sample i of decoded rows as 0..1 (a set bit of a bitmap is black).
float SampleAt(const std::vector<std::uint8_t>& bytes, std::uint32_t depth, std::size_t rowBytes,
               std::int32_t width, std::size_t i) {
    // Rows are addressed through rowBytes, not by i alone, as a row of 1-bit samples need not end
    // on a byte boundary.
    const std::size_t y = i / static_cast<std::size_t>(width), x = i % static_cast<std::size_t>(width);
    const std::uint8_t* row = bytes.data() + y * rowBytes;
    switch (depth) {
    // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1 ? 0.0f : 1.0f;
    case 8: return row[x] / 255.0f;
    case 16: return static_cast<float>(row[2 * x] << 8 | row[2 * x + 1]) / 65535.0f;
    default: {
        const std::uint8_t* p = row + 4 * x;
        // The four bytes are put together high byte first, whatever the machine's own order.
        // Finite values outside 0..1 are passed on unclamped.
        const float v =
            std::bit_cast<float>(std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]);
        return std::isfinite(v) ? v : 0.0f;  // no NaN or infinity into the blend
    }
    }
}

// A mode not listed gives 0, which makes ModeGoesInto refuse it for every form.
int ColourChannelsOfMode(std::uint32_t mode) {
    switch (mode) {
    case kMode_Bitmap:
    case kMode_Grayscale:
    case kMode_Indexed:
    case kMode_Duotone: return 1;
    case kMode_RGB:
    case kMode_Lab: return 3;
    case kMode_CMYK: return 4;
    default: return 0;
    }
}

// No colour conversion is done here: a pattern is taken only where its channels can be stored
// directly, spread from one grey value, or looked up in a palette. An indexed pattern is kept out
// of grey documents because its palette gives three colour values.
bool ModeGoesInto(std::uint32_t mode, const WorkForm& form) {
    if (form.lab) return mode == kMode_Lab;  // L, a and b as stored, as the document's are
    switch (form.space) {
    case ColourSpace::Rgb: return ColourChannelsOfMode(mode) == 1 || mode == kMode_RGB;
    case ColourSpace::Gray: return ColourChannelsOfMode(mode) == 1 && mode != kMode_Indexed;
    case ColourSpace::Cmyk: return mode == kMode_CMYK;
    }
    return false;
}

// The lookup is by the channel's own index, as the list need not hold the channels in order or
// without gaps. The pointer is into the pattern's list and lasts only as long as that does.
const PatternChannel* ChannelAt(const PatternRecord& pattern, std::uint32_t index) {
    for (const PatternChannel& channel : pattern.channels) {
        if (channel.index == index) return &channel;
    }
    return nullptr;
}

// The first written array past the colour channels: the tile's transparency.
const PatternChannel* AlphaChannel(const PatternRecord& pattern, std::uint32_t colourChannels) {
    for (const PatternChannel& channel : pattern.channels) {
        if (channel.index >= colourChannels) return &channel;
    }
    return nullptr;
}

}  // namespace

// An id used by several effects is listed several times, which does no harm: Load only searches
// the list, and Add keeps one tile per id.
std::vector<std::string> PatternIdsOf(const LayerEffects& effects) {
    std::vector<std::string> ids;
    for (const PatternOverlay& overlay : effects.patternOverlays) ids.push_back(overlay.placement.pattern.id);
    for (const StrokeEffect& stroke : effects.strokes) {
        if (stroke.fill == StrokeFill::kPattern) ids.push_back(stroke.pattern.pattern.id);
    }
    return ids;
}

std::vector<std::string> PatternIdsOf(const FillLayer& fill) {
    if (fill.kind != FillKind::kPattern) return {};
    return {fill.pattern.pattern.id};
}

// On false, samples may be partly written, so the caller must drop them, as Add does.
bool DecodePatternTile(const PatternRecord& pattern, const WorkForm& form, std::vector<float>& samples) {
    if (!ModeGoesInto(pattern.mode, form) || pattern.width <= 0 || pattern.height <= 0) return false;
    if (pattern.mode == kMode_Indexed && pattern.palette.size() < kColorTableBytes) return false;
    const int own = ColourChannelsOfMode(pattern.mode);
    // Every colour channel must be present and plausible before the samples are allocated; the
    // decoding loop further down relies on this when it uses ChannelAt's result without a null
    // test.
    for (int c = 0; c < own; ++c) {
        const PatternChannel* channel = ChannelAt(pattern, static_cast<std::uint32_t>(c));
        if (channel == nullptr || !RowsCanFill(*channel, pattern.width, pattern.height)) return false;
    }
    const PatternChannel* alpha = AlphaChannel(pattern, static_cast<std::uint32_t>(own));
    if (alpha != nullptr && !RowsCanFill(*alpha, pattern.width, pattern.height)) return false;
    const int channels = ColourChannelsOf(form.space);
    const std::size_t pixels = static_cast<std::size_t>(pattern.width) * static_cast<std::size_t>(pattern.height);
    // Filling with 1 leaves the tile opaque where the pattern has no transparency channel.
    samples.assign(pixels * static_cast<std::size_t>(channels + 1), 1.0f);
    std::vector<std::uint8_t> bytes;
    const auto decode = [&](const PatternChannel& channel, auto store) {
        // Float patterns go only into 32-bit documents and integer ones only into the rest, while
        // 8-bit and 16-bit patterns mix freely, both being scaled to 0..1.
        if ((channel.depth == 32) != (form.depth == 32)) return false;
        if (pattern.mode == kMode_Indexed && channel.depth != 8) return false;
        if (!DecodeRows(channel, pattern.width, pattern.height, bytes)) return false;
        const std::size_t rowBytes = channel.RowBytes(pattern.width);
        for (std::size_t i = 0; i < pixels; ++i) store(i, SampleAt(bytes, channel.depth, rowBytes, pattern.width, i));
        return true;
    };
    for (int c = 0; c < own; ++c) {
        const PatternChannel* channel = ChannelAt(pattern, static_cast<std::uint32_t>(c));
        const bool decoded = decode(*channel, [&](std::size_t i, float v) {
            float* pixel = samples.data() + i * static_cast<std::size_t>(channels + 1);
            if (pattern.mode == kMode_Indexed) {
                // SampleAt has divided the level by 255, so this recovers it, the half guarding
                // against a product just under the whole number. The palette holds its three
                // channels one after another, 256 entries each: index 200 reads entries 200, 456
                // and 712.
                const auto index = static_cast<std::size_t>(v * 255.0f + 0.5f);
                for (int k = 0; k < 3; ++k) pixel[k] = pattern.palette[256 * k + index] / 255.0f;
            } else if (own == 1) {
                std::fill(pixel, pixel + channels, v);
            } else {
                pixel[c] = v;
            }
        });
        if (!decoded) return false;
    }
    if (alpha != nullptr) {
        return decode(*alpha, [&](std::size_t i, float v) { samples[i * (channels + 1) + channels] = v; });
    }
    return true;
}

void PatternTiles::Load(const CPS30Document& document, DocumentStream& stream, const std::vector<std::string>& ids,
                        const WorkForm& form) {
    // Both lists go together, since the old tiles point into decoded_.
    decoded_.clear();
    tiles_.clear();
    if (ids.empty()) return;
    try {
        std::vector<std::uint8_t> bytes;
        std::vector<PatternRecord> patterns;
        for (const PS30FileDescription::BlockPlace& place : document.file.patternBlocks) {
            // The size limit also keeps the length within the 32-bit count that Read takes.
            if (place.length == 0 || place.length > kMostPatternBlockBytes) continue;
            bytes.resize(static_cast<std::size_t>(place.length));
            if (stream.Seek(place.start) != kKroOk ||
                stream.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != kKroOk) {
                continue;
            }
            ParsePatterns(bytes, patterns);  // a damaged pattern leaves those before it
            for (const PatternRecord& pattern : patterns) {
                if (std::find(ids.begin(), ids.end(), pattern.id) != ids.end()) Add(pattern, form);
            }
        }
        // Pointers are taken only once the last Add is done, when decoded_ no longer changes.
        for (const Decoded& tile : decoded_) tiles_.push_back(PatternTile{tile.id, tile.samples.data(), tile.width, tile.height});
    } catch (const std::bad_alloc&) {
        tiles_.clear();  // no tile: the patterns are reported undrawn
    }
}

void PatternTiles::Add(const PatternRecord& pattern, const WorkForm& form) {
    const auto same = [&](const Decoded& tile) { return tile.id == pattern.id; };
    // The first pattern of an id that decodes wins. One that fails leaves no entry, so a later
    // pattern with the same id still gets its turn.
    if (std::any_of(decoded_.begin(), decoded_.end(), same)) return;
    Decoded tile{pattern.id, {}, pattern.width, pattern.height};
    if (DecodePatternTile(pattern, form, tile.samples)) decoded_.push_back(std::move(tile));
}
