// A layer with its style, drawn onto the backdrop band by band, in
// Photoshop's order from the bottom up:
//   drop shadows, outer glows, outside strokes (and a centre stroke's outer
//   half): each onto the backdrop under its own mode and opacity, times the
//   layer's opacity and mask;
//   the layer's body: its content with fill opacity, then pattern, gradient
//   and colour overlays, satin, inner glows, inner shadows, inside strokes
//   (and a centre stroke's inner half), then the bevel's shadow and
//   highlight (BevelSurface.h), each under its own mode and opacity,
//   drawn as if the layer covered every pixel and cut by its coverage
//   afterwards (so that effects inside it keep its edge and ignore the
//   fill), then onto the backdrop under the layer's mode, opacity and mask.
// Several effects of one kind: the first listed is drawn on top.
// Without enabled effects inside the layer, its content goes onto the
// backdrop as CompositeRow composites any layer (fill as Photoshop places it).
//
// Plain functions over one band: the caller reads the layer's pixels over
// the band grown by StyleReach and gives scratch of StyleScratchFloats.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "document/LayerStyle.h"
#include "render/CompositeRow.h"
#include "render/effects/EffectPaint.h"
#include "render/effects/EffectPlane.h"

// The layer's own pixels, as the caller read them: colour samples then
// alpha, straight, 0..1, `rect.width` pixels a row; alpha 0 beyond `rect`.
struct LayerPixels {
    ColourSpace space = ColourSpace::Rgb;
    const float* samples = nullptr;
    PlaneRect rect;
};

// What the style asks that is not drawn (or not as Photoshop draws it), one bit each.
inline constexpr std::uint32_t kUndrawnOuterBevel = 1u << 0;  // bevel and emboss, the outer bevel style
inline constexpr std::uint32_t kUndrawnContour = 1u << 1;  // a contour other than linear (drawn as linear)
inline constexpr std::uint32_t kUndrawnNoise = 1u << 2;  // noise or jitter (drawn without)
inline constexpr std::uint32_t kUndrawnPattern = 1u << 3;  // a pattern the document holds no tile of
inline constexpr std::uint32_t kUndrawnNoiseGradient = 1u << 4;  // a noise gradient (drawn as its stops)
inline constexpr std::uint32_t kUndrawnGlowGradient = 1u << 5;  // a glow filled with a gradient (drawn in its colour)
inline constexpr std::uint32_t kUndrawnGlowRange = 1u << 6;  // a glow's contour range other than 50%
inline constexpr std::uint32_t kUndrawnScratch = 1u << 7;  // less scratch than asked: the band is left as it was
inline constexpr std::uint32_t kUndrawnInterpolation = 1u << 8;  // a gradient method not drawn (drawn as a straight mix)
// What the compositor's hook leaves undrawn of a style besides (LayerStyleHook.h):
inline constexpr std::uint32_t kUndrawnClippedBelow = 1u << 9;  // effects below a clipped layer (cut to its base)
inline constexpr std::uint32_t kUndrawnUnread = 1u << 10;  // a style block not read (the older form, or damaged)
// Bevel and emboss: of its styles and techniques only an inner smooth bevel is
// drawn; the others are not, and its parts below are left out of it.
inline constexpr std::uint32_t kUndrawnEmboss = 1u << 11;
inline constexpr std::uint32_t kUndrawnPillowEmboss = 1u << 12;
inline constexpr std::uint32_t kUndrawnStrokeEmboss = 1u << 13;
inline constexpr std::uint32_t kUndrawnChiselHard = 1u << 14;
inline constexpr std::uint32_t kUndrawnChiselSoft = 1u << 15;
inline constexpr std::uint32_t kUndrawnBevelSoften = 1u << 16;   // drawn unsoftened
inline constexpr std::uint32_t kUndrawnBevelContour = 1u << 17;  // the contour sub-effect (drawn without)
inline constexpr std::uint32_t kUndrawnBevelTexture = 1u << 18;  // the texture sub-effect (drawn without)
std::vector<std::string_view> UndrawnStyleNames(std::uint32_t undrawn);
// The kinds of the style's enabled effects ("drop shadow", "stroke", ...).
std::vector<std::string_view> StyleEffectNames(const LayerEffects& effects);

// What of the style would not be drawn, before drawing anything.
std::uint32_t UndrawnStyleOf(const LayerEffects& effects, const StyleSurroundings& around);

// Whether any enabled effect is drawn below the layer (onto the backdrop).
bool HasEffectsBelow(const LayerEffects& effects);
// Whether any enabled effect is drawn inside the layer (onto its body).
bool HasEffectsInside(const LayerEffects& effects);

// How far beyond a band the layer's pixels are read.
std::int32_t StyleReach(const LayerEffects& effects);
std::size_t StyleScratchFloats(const LayerEffects& effects, PlaneRect band, ColourSpace space);

// The two halves of a styled layer, for a compositor that composites the
// layer itself. `coverage` is the layer's alpha over at least the band grown
// by StyleReach (0 beyond the layer); scratch of StyleHalfScratchFloats.
std::size_t StyleHalfScratchFloats(const LayerEffects& effects, PlaneRect band, ColourSpace space);
// Drop shadows, outer glows and outer strokes onto `backdrop`, under each
// effect's mode and opacity times `opacity` and the user mask (or nullptr).
bool DrawStyleBelow(const LayerEffects& effects, const StyleSurroundings& around, ColourSpace space,
                    const Plane& coverage, float opacity, const float* mask, float* backdrop, PlaneRect band,
                    std::span<float> scratch);
// The body: `body` holds the layer's content over the band with alpha set to
// the fill opacity; the effects inside the layer are drawn onto it, and its
// alpha cut by `cut` (the coverage where nullptr). False (the body left as it
// was) when the style has no enabled effect inside the layer, or the scratch
// is too small.
bool DrawStyleInside(const LayerEffects& effects, const StyleSurroundings& around, ColourSpace space,
                     const Plane& coverage, const Plane* cut, float* body, PlaneRect band, std::span<float> scratch);

// Draws the styled layer onto `backdrop` (band.width pixels a row, the
// layer's colour space, straight 0..1); `mask` is the layer's user mask over
// the band (one value a pixel) or nullptr. Returns the UndrawnStyle bits.
std::uint32_t DrawStyledLayer(const LayerEffects& effects, const StyleSurroundings& around, const LayerBlend& layer,
                              const LayerPixels& pixels, const float* mask, float* backdrop, PlaneRect band,
                              std::span<float> scratch);

// A fill layer's content over `rect`: colour samples then alpha (1, or the
// gradient's opacity, or the pattern's alpha), rect.width pixels a row.
// False (and nothing written) for a pattern the document holds no tile of.
bool DrawFillContent(const FillLayer& fill, const StyleSurroundings& around, ColourSpace space, PlaneRect rect,
                     float* content);
