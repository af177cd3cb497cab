// What an effect or a fill layer paints with at a pixel: one colour, a
// gradient over the layer's or the document's box, or a pattern tile
// repeated from the layer's or the document's origin.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "document/LayerStyle.h"
#include "render/effects/GradientRamp.h"

// A pattern's pixels in the document's colour space: colour samples then
// alpha, straight, 0..1, `width` pixels a row.
struct PatternTile {
    std::string_view id;
    const float* samples = nullptr;
    std::int32_t width = 0, height = 0;
};

// The document around a layer, as its effects and fills need it.
struct StyleSurroundings {
    PlaneRect layerBounds;
    PlaneRect documentBounds;
    double globalAngle = 120;  // degrees, for effects that use the global light
    std::span<const PatternTile> patterns;
    double globalAltitude = 30;  // degrees above the picture, for effects that use the global light
    ColourTarget colours{ColourSpace::Rgb};  // what the document's samples hold (its Lab form and depth)
    // Where patterns linked with the layer start (its reference point), in
    // document pixels; the layer's corner where it stores none.
    std::optional<std::array<double, 2>> layerReference = std::nullopt;
};

const PatternTile* FindPattern(std::span<const PatternTile> patterns, const PatternReference& reference);

class EffectPaint {
public:
    static EffectPaint Colour(const StyleColour& colour, const ColourTarget& target);
    static EffectPaint Gradient(const GradientDefinition& gradient, const GradientPlacement& placement,
                                const StyleSurroundings& around, const ColourTarget& target);
    // Nothing when the document holds no tile of the pattern.
    static std::optional<EffectPaint> Pattern(const PatternPlacement& placement, const StyleSurroundings& around,
                                              ColourSpace space);

    // Whether every pixel has the same colour, at opacity 1.
    bool IsUniform() const { return kind_ == Kind::kColour; }
    // The colour and its opacity at a pixel of the document.
    void At(std::int32_t x, std::int32_t y, ColourSamples& colour, float& opacity) const;

private:
    enum class Kind : std::uint8_t { kColour, kGradient, kPattern };
    EffectPaint(Kind kind, ColourSpace space) : kind_(kind), space_(space) {}

    Kind kind_;
    ColourSpace space_;
    ColourSamples colour_{};
    std::optional<GradientRamp> ramp_;
    std::optional<GradientGeometry> geometry_;
    const PatternTile* tile_ = nullptr;
    double originX_ = 0, originY_ = 0, scale_ = 1;
};
