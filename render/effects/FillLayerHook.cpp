/*
 * Reads a fill's description from the stream, gathers the surroundings it is drawn in, and draws
 * it as bands of floats that are converted to the working depth and stored in the caller's rows.
 * The description, the patterns, the colour target and the float block are all prepared before the
 * first band, so a failure up to there leaves the rows untouched.
 */
#include "render/effects/FillLayerHook.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

#include "document/HostHandle.h"
#include "render/effects/DocumentColours.h"
#include "render/effects/PatternTiles.h"
#include "render/effects/StyledLayer.h"

namespace {

// Descriptions larger than any fill Photoshop writes are not read.
constexpr std::uint64_t kMostFillBytes = std::uint64_t{1} << 20;
// Keeps the float block to at most this many rows, however tall the layer is.
constexpr std::int32_t kBandRows = 64;

template <typename Sample>
Sample FromUnit(float v) {
    // Float samples pass unclamped, so values beyond 0..1 survive. Integer ones are clamped, then
    // rounded by adding a half before the cast truncates: 0.5 with a maximum of 255 gives 128.
    if constexpr (std::is_same_v<Sample, float>) return v;
    else return static_cast<Sample>(std::clamp(v, 0.0f, 1.0f) * SampleMaximum<Sample>() + 0.5f);
}

// Takes the high byte first, so 0x536F436F reads as SoCo. The view points into the caller's array,
// which must outlive it, and has no terminator.
std::string_view KeyText(std::uint32_t key, char (&text)[4]) {
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((key >> (24 - 8 * i)) & 0xFF);
    return {text, 4};
}

bool ReadFill(const LayerCall& call, FillLayer& fill) {
    const LayerRenderInfo& info = call.info;
    if (info.fillLength == 0 || info.fillLength > kMostFillBytes) return false;
    try {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.fillLength));
        if (call.stream.Seek(info.fillStart) != kKroOk ||
            call.stream.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != kKroOk) {
            return false;
        }
        char text[4];
        // The parser returns a value when it fails, hence the negation.
        return !ParseFillLayer(KeyText(info.fillKey, text), bytes, fill).has_value();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The content's floats of one band into the working rows.
template <typename Sample>
void StoreBand(const float* floats, PlaneRect band, const PixelRows& rows) {
    const int channels = rows.form.Channels();
    const std::size_t samples = static_cast<std::size_t>(band.width) * channels;
    // The floats are packed at the band's width, while the destination steps by rowSamples, so the
    // two advance separately.
    auto* row = static_cast<Sample*>(rows.first) + std::size_t(band.top - rows.rect.top) * rows.rowSamples;
    for (std::int32_t y = 0; y < band.height; ++y, row += rows.rowSamples, floats += samples) {
        for (std::size_t i = 0; i < samples; ++i) row[i] = FromUnit<Sample>(floats[i]);
    }
}

}  // namespace

bool DrawLayerFill(const LayerCall& call, const PixelRows& pixels) {
    if (pixels.first == nullptr || pixels.rect.Empty()) return false;
    FillLayer fill;
    if (!ReadFill(call, fill)) return false;
    const PixelRect& rect = pixels.rect;
    StyleSurroundings around;
    around.layerBounds = {rect.left, rect.top, rect.Width(), rect.Height()};
    around.documentBounds = {0, 0, call.document.file.header.width, call.document.file.header.height};
    around.globalAngle = call.document.file.globalLightAngle;
    PatternTiles patterns;
    patterns.Load(call.document, call.stream, PatternIdsOf(fill), pixels.form);
    // This is a span that owns nothing, so the tile holder stays in scope until the last band is
    // drawn.
    around.patterns = patterns.Tiles();
    if (call.info.hasReferencePoint) around.layerReference = {{call.info.referenceX, call.info.referenceY}};
    around.colours = DocumentColourTarget(call, pixels.form);
    const std::int32_t rows = std::min(kBandRows, rect.Height());
    HostHandle block(call.document.handles);
    if (!block.Allocate(std::uint64_t(rect.Width()) * std::uint64_t(rows) * pixels.form.Channels() * sizeof(float)))
        return false;
    auto* floats = reinterpret_cast<float*>(block.Data());
    for (std::int32_t top = rect.top; top < rect.bottom; top += rows) {
        // Every band reuses the block from its start, and the last is cut to what remains: 150
        // rows are drawn as 64, 64 and 22.
        const PlaneRect band{rect.left, top, rect.Width(), std::min(rows, rect.bottom - top)};
        if (!DrawFillContent(fill, around, pixels.form.space, band, floats)) return false;
        if (pixels.form.depth == 8) StoreBand<std::uint8_t>(floats, band, pixels);
        else if (pixels.form.depth == 16) StoreBand<std::uint16_t>(floats, band, pixels);
        else StoreBand<float>(floats, band, pixels);
    }
    return true;
}
