// What a layer's style and a fill layer say, read from their descriptors:
// the effects of an 'lfx2' block and the contents of 'SoCo', 'GdFl' and
// 'PtFl'. Plain data in the units the renderer draws with (fractions of 1,
// degrees, pixels); colours keep the model they
// were chosen in, for the renderer to turn into the document's space.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/Descriptor.h"

enum class StyleColourModel : std::uint8_t { kRgb, kHsb, kCmyk, kGray, kLab };

struct StyleColour {
    StyleColourModel model = StyleColourModel::kRgb;
    // RGB 0..1; HSB hue in degrees, then 0..1; CMYK inks 0..1; gray the
    // amount of black 0..1; Lab L 0..100, a and b as stored.
    double values[4] = {0, 0, 0, 0};
};

struct ColourStop {
    double location = 0;    // 0..1 along the gradient
    double midpoint = 0.5;  // 0..1 of the way to the next stop where the colours mix evenly
    StyleColour colour;
};

struct OpacityStop {
    double location = 0;
    double midpoint = 0.5;
    double opacity = 1;  // 0..1
};

enum class GradientInterpolation : std::uint8_t { kClassic, kLinear, kPerceptual, kStripes };

inline constexpr std::size_t kMaxGradientStops = 256;

struct GradientDefinition {
    std::string name;
    bool noise = false;        // a noise gradient (not drawn)
    double smoothness = 1;     // 0..1 (classic interpolation)
    GradientInterpolation interpolation = GradientInterpolation::kClassic;
    std::vector<ColourStop> colours;    // by location, at most kMaxGradientStops
    std::vector<OpacityStop> opacities;
};

enum class GradientStyle : std::uint8_t { kLinear, kRadial, kAngle, kReflected, kDiamond };

struct GradientPlacement {
    GradientStyle style = GradientStyle::kLinear;
    double angle = 90;   // degrees, counter-clockwise from the x axis
    double scale = 1;    // of the box's extent
    bool reverse = false;
    bool dither = false;
    bool alignWithLayer = true;  // the box is the layer's bounds, else the document's
    double offsetX = 0;  // fractions of the box's width and height
    double offsetY = 0;
};

struct PatternReference {
    std::string name;
    std::string id;  // the pattern's identifier in the document's patterns
};

struct PatternPlacement {
    PatternReference pattern;
    double scale = 1;
    bool alignWithLayer = true;
    double phaseX = 0;  // pixels
    double phaseY = 0;
};

// A contour other than linear is named so that the renderer can say which it did not draw.
struct Contour {
    bool linear = true;
    std::string name;
};

struct EffectBlend {
    bool enabled = false;
    std::uint32_t blendKey = 0;  // the layer record's key of the effect's mode
    double opacity = 1;          // 0..1
};

struct ShadowEffect {
    EffectBlend blend;
    StyleColour colour;
    bool useGlobalLight = true;
    double angle = 120;     // the light's direction, degrees
    double distance = 0;    // pixels
    double spread = 0;      // 0..1 (the inner shadow's choke)
    double size = 0;        // pixels
    double noise = 0;       // 0..1 (not drawn)
    bool knocksOut = true;  // the drop shadow hidden under the layer's shape
    Contour contour;
};

enum class GlowSource : std::uint8_t { kEdge, kCentre };

struct GlowEffect {
    EffectBlend blend;
    bool gradientFill = false;  // the glow's colour from `gradient` instead of `colour`
    StyleColour colour;
    GradientDefinition gradient;
    bool precise = false;   // the technique: precise, or softer
    double spread = 0;      // 0..1 (the inner glow's choke)
    double size = 0;        // pixels
    double range = 0.5;     // 0..1, of the contour
    double jitter = 0;      // 0..1 (not drawn)
    double noise = 0;       // 0..1 (not drawn)
    GlowSource source = GlowSource::kEdge;
    Contour contour;
};

struct SatinEffect {
    EffectBlend blend;
    StyleColour colour;
    double angle = 19;
    double distance = 0;
    double size = 0;
    bool invert = false;
    Contour contour;
};

struct ColourOverlay {
    EffectBlend blend;
    StyleColour colour;
};

struct GradientOverlay {
    EffectBlend blend;
    GradientDefinition gradient;
    GradientPlacement placement;
};

struct PatternOverlay {
    EffectBlend blend;
    PatternPlacement placement;
};

enum class StrokePosition : std::uint8_t { kOutside, kInside, kCentre };
enum class StrokeFill : std::uint8_t { kColour, kGradient, kPattern };

struct StrokeEffect {
    EffectBlend blend;
    StrokePosition position = StrokePosition::kOutside;
    StrokeFill fill = StrokeFill::kColour;
    double size = 0;  // pixels
    StyleColour colour;
    GradientDefinition gradient;
    GradientPlacement placement;
    PatternPlacement pattern;
};

enum class BevelStyle : std::uint8_t { kOuter, kInner, kEmboss, kPillow, kStrokeEmboss };
enum class BevelTechnique : std::uint8_t { kSmooth, kChiselHard, kChiselSoft };

// A surface raised from the layer's shape and lit: its highlight and its
// shadow each drawn under their own mode, colour and opacity.
struct BevelEffect {
    bool enabled = false;
    BevelStyle style = BevelStyle::kInner;
    BevelTechnique technique = BevelTechnique::kSmooth;
    double depth = 1;       // the slope's scale, 1 for 100%
    bool up = true;         // raised (up), or sunk (down)
    double size = 0;        // pixels
    double soften = 0;      // pixels
    bool useGlobalLight = true;
    double angle = 120;     // degrees, counter-clockwise from the x axis
    double altitude = 30;   // degrees above the picture
    Contour gloss;
    bool antiAliasedGloss = false;
    EffectBlend highlight;  // its `enabled` is the effect's
    StyleColour highlightColour;
    EffectBlend shadow;
    StyleColour shadowColour;
    bool contourShaped = false;  // the contour sub-effect ('useShape')
    bool textured = false;       // the texture sub-effect ('useTexture')
};

// Every effect of a layer's style, each list in the order the style keeps
// them (several of one kind in later documents).
struct LayerEffects {
    bool enabled = true;  // the style's master switch
    // 'Scl ': the scale the style was applied at. The sizes and distances are
    // stored as drawn (the corpus's documents draw them unscaled), so the
    // renderer does not apply it.
    double scale = 1;
    std::vector<ShadowEffect> dropShadows;
    std::vector<ShadowEffect> innerShadows;
    std::vector<GlowEffect> outerGlows;
    std::vector<GlowEffect> innerGlows;
    std::vector<SatinEffect> satins;
    std::vector<ColourOverlay> colourOverlays;
    std::vector<GradientOverlay> gradientOverlays;
    std::vector<PatternOverlay> patternOverlays;
    std::vector<StrokeEffect> strokes;
    std::vector<BevelEffect> bevels;
};

enum class FillKind : std::uint8_t { kSolidColour, kGradient, kPattern };

// A fill layer's content: the whole canvas filled, then cut by its mask.
struct FillLayer {
    FillKind kind = FillKind::kSolidColour;
    StyleColour colour;
    GradientDefinition gradient;
    GradientPlacement placement;
    PatternPlacement pattern;
};

// The data of an 'lfx2' block: the effects version (0), then a versioned descriptor.
std::optional<DescriptorFailure> ParseLayerEffects(std::span<const std::uint8_t> block, LayerEffects& effects);
// The data of a 'SoCo', 'GdFl' or 'PtFl' block (a versioned descriptor), by its key.
std::optional<DescriptorFailure> ParseFillLayer(std::string_view key, std::span<const std::uint8_t> block,
                                                FillLayer& fill);
// Whether a block key holds a fill layer's content.
bool IsFillLayerKey(std::string_view key);
