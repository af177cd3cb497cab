#include "render/effects/LayerStyleHook.h"

#include <algorithm>
#include <array>
#include <new>
#include <type_traits>
#include <vector>

#include "document/HostHandle.h"
#include "render/DescribedFill.h"
#include "render/LayerMasks.h"
#include "render/effects/DocumentColours.h"
#include "render/effects/PatternTiles.h"
#include "render/effects/StyledLayer.h"

namespace {

// Blocks larger than any style Photoshop writes are not read.
constexpr std::uint64_t kMostStyleBytes = std::uint64_t{16} << 20;
constexpr std::int32_t kBandRows = 256;
// At least this many columns a tile, and four times the style's reach, so
// that the planes' margins around a tile stay a small part of them.
constexpr std::int32_t kTileColumns = 512;

template <typename Sample>
constexpr float ToUnit(Sample v) {
    if constexpr (std::is_same_v<Sample, float>) return v;
    else return static_cast<float>(v) / SampleMaximum<Sample>();
}

// ToUnit of every 8-bit level, worked out by the compiler: a look-up instead
// of a division per sample, the same floats.
constexpr std::array<float, 256> kUnitOfLevel = [] {
    std::array<float, 256> units{};
    for (std::size_t v = 0; v < units.size(); ++v) units[v] = ToUnit(static_cast<std::uint8_t>(v));
    return units;
}();

template <typename Sample>
float UnitOf(Sample v) {
    if constexpr (std::is_same_v<Sample, std::uint8_t>) return kUnitOfLevel[v];
    else return ToUnit(v);
}

PlaneRect ToPlane(const PixelRect& rect) { return {rect.left, rect.top, rect.Width(), rect.Height()}; }

PixelRect Grown(const PixelRect& rect, std::int32_t by) {
    return {rect.left - by, rect.top - by, rect.right + by, rect.bottom + by};
}

StyleSurroundings SurroundingsOf(const LayerCall& call, const PixelRows& layerPixels, const PatternTiles& patterns) {
    StyleSurroundings around;
    around.layerBounds = ToPlane(layerPixels.rect);
    around.documentBounds = {0, 0, call.document.file.header.width, call.document.file.header.height};
    around.globalAngle = call.document.file.globalLightAngle;
    around.patterns = patterns.Tiles();
    if (call.info.hasReferencePoint) around.layerReference = {{call.info.referenceX, call.info.referenceY}};
    around.globalAltitude = call.document.file.globalLightAltitude;
    around.colours = DocumentColourTarget(call, layerPixels.form);
    return around;
}

// A block of `count` floats from the handle service.
float* FloatBlock(HostHandle& block, std::size_t count) {
    if (!block.Allocate(std::uint64_t{count} * sizeof(float))) return nullptr;
    return reinterpret_cast<float*>(block.Data());
}

// The layer's alpha over its rectangle grown by `reach` (0 around it),
// times its masks where `masks` holds any: effects follow the masked shape.
template <typename Sample>
bool ReadCoverage(const LayerCall& call, const PixelRows& layer, const LayerMasks<Sample>* masks, std::int32_t reach,
                  HostHandle& block, Plane& coverage) {
    const PlaneRect rect = ToPlane(Grown(layer.rect, reach));
    float* samples = FloatBlock(block, rect.Area());
    if (samples == nullptr) return false;
    HostHandle maskBlock(call.document.handles);
    Sample* maskRow = nullptr;
    if (masks != nullptr && masks->Any()) {
        if (!maskBlock.Allocate(std::uint64_t(layer.rect.Width()) * sizeof(Sample))) return false;
        maskRow = reinterpret_cast<Sample*>(maskBlock.Data());
    }
    coverage = {samples, rect, 0};
    std::fill(samples, samples + rect.Area(), 0.0f);
    const int channels = layer.form.Channels();
    const auto* row = static_cast<const Sample*>(layer.first);
    for (std::int32_t y = layer.rect.top; y < layer.rect.bottom; ++y, row += layer.rowSamples) {
        float* out = coverage.Row(y) + (layer.rect.left - rect.left);
        for (std::int32_t x = 0; x < layer.rect.Width(); ++x) out[x] = UnitOf(row[std::size_t(x) * channels + channels - 1]);
        if (maskRow == nullptr) continue;
        masks->Row(layer.rect.left, y, layer.rect.Width(), maskRow);
        for (std::int32_t x = 0; x < layer.rect.Width(); ++x) out[x] *= UnitOf(maskRow[x]);
    }
    return true;
}

// The layer's masks, or none where it has none or they do not load.
template <typename Sample>
bool LoadMasks(const LayerCall& call, const PixelRows& layer, LayerMasks<Sample>& masks) {
    const bool described = DrawnFromDescription(call.document.layers[call.layer], call.info);
    return masks.Load(call.document, call.stream, call.layer, call.info, layer.form, described) == kKroOk;
}

template <typename Sample>
Sample* RowAt(const PixelRows& rows, std::int32_t x, std::int32_t y) {
    return static_cast<Sample*>(rows.first) +
           std::size_t(y - rows.rect.top) * rows.rowSamples + std::size_t(x - rows.rect.left) * rows.form.Channels();
}

template <typename Sample>
void ToUnits(const Sample* in, std::size_t count, float* out) {
    for (std::size_t i = 0; i < count; ++i) out[i] = UnitOf(in[i]);
}

// Rounded to the nearest level, through a 32-bit integer, which the compiler
// vectorises (the rounded value is within the sample's range).
template <typename Sample>
void FromUnits(const float* in, std::size_t count, Sample* out) {
    if constexpr (std::is_same_v<Sample, float>) {
        std::copy(in, in + count, out);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            float v = in[i];  // std::clamp's result by value, NaN kept, so that the loop has no branch
            v = v < 0.0f ? 0.0f : v;
            v = 1.0f < v ? 1.0f : v;
            out[i] = static_cast<Sample>(static_cast<std::int32_t>(v * SampleMaximum<Sample>() + 0.5f));
        }
    }
}

template <typename Sample>
void ToFloats(const PixelRows& rows, PlaneRect band, float* out) {
    const std::size_t samples = static_cast<std::size_t>(band.width) * rows.form.Channels();
    for (std::int32_t y = band.top; y < band.Bottom(); ++y, out += samples) {
        ToUnits(RowAt<Sample>(rows, band.left, y), samples, out);
    }
}

template <typename Sample>
void FromFloats(const float* in, PlaneRect band, const PixelRows& rows) {
    const std::size_t samples = static_cast<std::size_t>(band.width) * rows.form.Channels();
    for (std::int32_t y = band.top; y < band.Bottom(); ++y, in += samples) {
        FromUnits(in, samples, RowAt<Sample>(rows, band.left, y));
    }
}

// Tiles of `rect` with their work blocks: `draw(tile, floats, scratch)` for
// each, row of tiles by row of tiles. Tiles rather than whole rows, so that
// the passes over a tile's planes find them in the processor's caches; the
// effects draw the same whatever the tile (their planes reach around it).
template <typename Draw>
bool ForEachBand(const LayerCall& call, const LayerEffects& effects, const PixelRect& rect, ColourSpace space,
                 Draw draw) {
    const PlaneRect whole = ToPlane(rect);
    if (whole.width <= 0 || whole.height <= 0) return true;
    const std::int32_t columns = std::max(kTileColumns, 4 * StyleReach(effects));
    const PlaneRect largest{whole.left, whole.top, std::min(columns, whole.width), std::min(kBandRows, whole.height)};
    const std::size_t bandFloats = largest.Area() * (ColourChannelsOf(space) + 1);
    const std::size_t scratchFloats = StyleHalfScratchFloats(effects, largest, space);
    HostHandle bandBlock(call.document.handles), scratchBlock(call.document.handles);
    float* floats = FloatBlock(bandBlock, bandFloats);
    float* scratch = FloatBlock(scratchBlock, scratchFloats);
    if (floats == nullptr || scratch == nullptr) return false;
    for (std::int32_t top = whole.top; top < whole.Bottom(); top += kBandRows) {
        for (std::int32_t left = whole.left; left < whole.Right(); left += columns) {
            const PlaneRect tile{left, top, std::min(columns, whole.Right() - left),
                                 std::min(kBandRows, whole.Bottom() - top)};
            if (!draw(tile, floats, std::span<float>(scratch, scratchFloats))) return false;
        }
    }
    return true;
}

template <typename Sample>
bool Below(const LayerCall& call, const LayerEffects& effects, const StyleSurroundings& around,
           const PixelRows& layerPixels, const PixelRows& backdrop) {
    const std::int32_t reach = StyleReach(effects);
    LayerMasks<Sample> masks(call.document.handles);
    HostHandle coverageBlock(call.document.handles);
    Plane coverage;
    if (!LoadMasks(call, layerPixels, masks) ||
        !ReadCoverage<Sample>(call, layerPixels, &masks, reach, coverageBlock, coverage)) {
        return false;
    }
    const float opacity = call.document.layers[call.layer].opacity / 255.0f;
    const ColourSpace space = backdrop.form.space;
    return ForEachBand(call, effects, Intersect(backdrop.rect, Grown(layerPixels.rect, reach)), space,
                       [&](PlaneRect band, float* floats, std::span<float> scratch) {
                           // Where the coverage the tile's masks see is clear, they are too.
                           if (BoundsAboveZero(coverage, band.Grown(2 * reach)).Empty()) return true;
                           ToFloats<Sample>(backdrop, band, floats);
                           DrawStyleBelow(effects, around, space, coverage, opacity, nullptr, floats, band, scratch);
                           FromFloats<Sample>(floats, band, backdrop);
                           return true;
                       });
}

template <typename Sample>
bool Inside(const LayerCall& call, const LayerEffects& effects, const StyleSurroundings& around,
            const PixelRows& layerPixels, float fill) {
    // The effects follow the masked shape; the body is cut by the layer's own
    // alpha, the compositor applying the masks to it as to any layer.
    // Without masks the two are the same within the layer (0 beyond it): one plane serves both.
    LayerMasks<Sample> masks(call.document.handles);
    HostHandle coverageBlock(call.document.handles), cutBlock(call.document.handles);
    Plane coverage, cut;
    if (!LoadMasks(call, layerPixels, masks) ||
        !ReadCoverage<Sample>(call, layerPixels, &masks, StyleReach(effects), coverageBlock, coverage)) {
        return false;
    }
    if (!masks.Any()) cut = coverage;
    else if (!ReadCoverage<Sample>(call, layerPixels, nullptr, 0, cutBlock, cut)) return false;
    const ColourSpace space = layerPixels.form.space;
    const int channels = layerPixels.form.Channels();
    // Interior effects blended as a group ('infx'): the fill fades the
    // content and the effects inside it together, else the content alone.
    const float inner = call.info.interiorAsGroup ? 1.0f : fill;
    const float outer = call.info.interiorAsGroup ? fill : 1.0f;
    // Without enabled effects inside, the first band says so and nothing is changed.
    // A tile the cut clears whole keeps its pixels (their alpha 0 already:
    // levels are not below 0), once the first tile has told whether anything
    // is drawn inside.
    bool first = true;
    return ForEachBand(call, effects, layerPixels.rect, space,
                       [&](PlaneRect band, float* floats, std::span<float> scratch) {
                           if (!std::is_same_v<Sample, float> && !first && BoundsAboveZero(cut, band).Empty()) return true;
                           first = false;
                           ToFloats<Sample>(layerPixels, band, floats);
                           for (std::size_t i = 0; i < band.Area(); ++i) floats[i * channels + channels - 1] = inner;
                           if (!DrawStyleInside(effects, around, space, coverage, &cut, floats, band, scratch)) return false;
                           for (std::size_t i = 0; i < band.Area(); ++i) floats[i * channels + channels - 1] *= outer;
                           FromFloats<Sample>(floats, band, layerPixels);
                           return true;
                       });
}

// Places far enough from the canvas that growing them by a reach could
// overflow are not drawn (no layer that large has pixels to decode).
bool WithinReachableCanvas(const PixelRect& rect) {
    constexpr std::int32_t kFarthest = std::int32_t{1} << 29;
    return rect.left > -kFarthest && rect.top > -kFarthest && rect.right < kFarthest && rect.bottom < kFarthest;
}

template <typename Work>
bool ForDepth(const PixelRows& rows, Work work) {
    if (rows.first == nullptr || rows.rect.Empty() || !WithinReachableCanvas(rows.rect)) return false;
    if (rows.form.depth == 8) return work(std::uint8_t{});
    if (rows.form.depth == 16) return work(std::uint16_t{});
    return work(float{});
}

}  // namespace

bool ReadLayerStyleEffects(const LayerCall& call, LayerEffects& effects) {
    const LayerRenderInfo& info = call.info;
    if (info.effectsLength == 0 || info.effectsLength > kMostStyleBytes) return false;
    try {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.effectsLength));
        if (call.stream.Seek(info.effectsStart) != kKroOk ||
            call.stream.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != kKroOk) {
            return false;
        }
        return !ParseLayerEffects(bytes, effects).has_value();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// What the hook is not given for effects below a layer: the clipping
// group's shape, which they are cut to.
bool BelowNeedsWhatTheHookLacks(const LayerCall& call, const LayerEffects& effects) {
    return HasEffectsBelow(effects) && call.document.layers[call.layer].clipping != 0;
}

bool DrawLayerStyleBelow(const LayerCall& call, const PixelRows& layerPixels, const PixelRows& backdrop) {
    const auto undrawn = [&](std::uint32_t bits) {
        if (call.undrawn != nullptr) call.undrawn->style |= bits;
        return bits == 0;
    };
    LayerEffects effects;
    if (call.layer < 0 || call.layer >= call.document.layerCount) return false;
    if (!ReadLayerStyleEffects(call, effects)) return undrawn(kUndrawnUnread);
    if (!effects.enabled) return true;
    PatternTiles patterns;
    patterns.Load(call.document, call.stream, PatternIdsOf(effects), layerPixels.form);
    const StyleSurroundings around = SurroundingsOf(call, layerPixels, patterns);
    if (BelowNeedsWhatTheHookLacks(call, effects)) return undrawn(kUndrawnClippedBelow);
    const bool drew = backdrop.first == nullptr || ForDepth(layerPixels, [&](auto sample) {
                          return Below<decltype(sample)>(call, effects, around, layerPixels, backdrop);
                      });
    return undrawn(UndrawnStyleOf(effects, around)) && drew;
}

bool DrawLayerStyleInside(const LayerCall& call, const PixelRows& layerPixels, float fill) {
    LayerEffects effects;
    if (call.layer < 0 || call.layer >= call.document.layerCount || !ReadLayerStyleEffects(call, effects) ||
        !effects.enabled || !HasEffectsInside(effects)) {
        return false;
    }
    PatternTiles patterns;
    patterns.Load(call.document, call.stream, PatternIdsOf(effects), layerPixels.form);
    const StyleSurroundings around = SurroundingsOf(call, layerPixels, patterns);
    return ForDepth(layerPixels,
                    [&](auto sample) { return Inside<decltype(sample)>(call, effects, around, layerPixels, fill); });
}
