/*
 * Makes a paint of one of three kinds, then answers its colour and opacity pixel by pixel. Each
 * factory fills just the members its kind uses and At reads them by that kind, which is why the
 * optional ramp and geometry are dereferenced there without a check. A pattern paint keeps a
 * pointer into the caller's tile list, so that list must outlive it.
 */
#include "render/effects/EffectPaint.h"

#include <cmath>

const PatternTile* FindPattern(std::span<const PatternTile> patterns, const PatternReference& reference) {
    for (const PatternTile& tile : patterns) {
        // An unusable tile is passed over and the search goes on, so a later one with the same id
        // can still match. At takes remainders by the sizes and so relies on their being positive.
        if (tile.id == reference.id && tile.samples != nullptr && tile.width > 0 && tile.height > 0) return &tile;
    }
    return nullptr;
}

EffectPaint EffectPaint::Colour(const StyleColour& colour, const ColourTarget& target) {
    EffectPaint paint(Kind::kColour, target.space);
    paint.colour_ = ToDocumentColour(colour, target);
    return paint;
}

EffectPaint EffectPaint::Gradient(const GradientDefinition& gradient, const GradientPlacement& placement,
                                  const StyleSurroundings& around, const ColourTarget& target) {
    EffectPaint paint(Kind::kGradient, target.space);
    paint.ramp_.emplace(gradient, target);
    paint.geometry_.emplace(placement, placement.alignWithLayer ? around.layerBounds : around.documentBounds);
    return paint;
}

std::optional<EffectPaint> EffectPaint::Pattern(const PatternPlacement& placement, const StyleSurroundings& around,
                                                ColourSpace space) {
    const PatternTile* tile = FindPattern(around.patterns, placement.pattern);
    if (tile == nullptr) return std::nullopt;
    EffectPaint paint(Kind::kPattern, space);
    paint.tile_ = tile;
    // Linked with the layer: from its reference point (which Photoshop keeps
    // where the pattern was placed and moves with the layer), else from the
    // document's origin; the phase shifts either.
    const PlaneRect origin = placement.alignWithLayer ? around.layerBounds : around.documentBounds;
    const bool fromReference = placement.alignWithLayer && around.layerReference.has_value();
    // The phase is added before At divides by the scale, so it counts document pixels, not tile
    // pixels.
    paint.originX_ = (fromReference ? (*around.layerReference)[0] : origin.left) + placement.phaseX;
    paint.originY_ = (fromReference ? (*around.layerReference)[1] : origin.top) + placement.phaseY;
    paint.scale_ = placement.scale;
    return paint;
}

void EffectPaint::At(std::int32_t x, std::int32_t y, ColourSamples& colour, float& opacity) const {
    switch (kind_) {
    case Kind::kColour:
        colour = colour_;
        opacity = 1;
        return;
    case Kind::kGradient: ramp_->At(geometry_->PositionAt(x, y), colour, opacity); return;
    case Kind::kPattern: {
        const auto wrap = [](double at, std::int32_t size) {
            const auto cell = static_cast<std::int64_t>(std::floor(at));
            // The remainder keeps the sign of the cell: with a size of 8, a position of -0.5
            // floors to -1, stays -1 here and becomes 7, the tile's last column.
            const std::int64_t wrapped = cell % size;
            return static_cast<std::size_t>(wrapped < 0 ? wrapped + size : wrapped);
        };
        // Takes the tile pixel under the pixel's centre, without blending. With an origin of 10
        // and a scale of 2, x = 13 gives 3.5 / 2 = 1.75, so column 1.
        const std::size_t tx = wrap((x + 0.5 - originX_) / scale_, tile_->width);
        const std::size_t ty = wrap((y + 0.5 - originY_) / scale_, tile_->height);
        const int channels = ColourChannelsOf(space_);
        const float* pixel = tile_->samples + (ty * static_cast<std::size_t>(tile_->width) + tx) * (channels + 1);
        colour = {0, 0, 0, 0};
        for (int c = 0; c < channels; ++c) colour[c] = pixel[c];
        opacity = pixel[channels];
        return;
    }
    }
}
