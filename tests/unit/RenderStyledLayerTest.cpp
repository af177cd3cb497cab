// Each effect and fill kind drawn on a hand-made layer (an opaque 8 x 8
// square at (8, 8) over a white backdrop), a few pixels checked against the
// effect's definition; the order and combination with the layer; bands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "render/effects/StyledLayer.h"
#include "tests/support/EffectFixtures.h"

namespace {

constexpr std::uint32_t Key(const char (&key)[5]) {
    return (std::uint32_t{static_cast<std::uint8_t>(key[0])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(key[1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(key[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(key[3])};
}

StyleColour Rgb(double r, double g, double b) {
    StyleColour colour;
    colour.values[0] = r;
    colour.values[1] = g;
    colour.values[2] = b;
    return colour;
}

EffectBlend Normal(double opacity = 1) { return {true, Key("norm"), opacity}; }

constexpr float kLayer[3] = {0.2f, 0.4f, 0.6f};

struct Scene {
    PlaneRect band{0, 0, 24, 24};
    PlaneRect square{8, 8, 8, 8};
    std::vector<float> layer = std::vector<float>(band.Area() * 4, 0.0f);
    std::vector<float> backdrop = std::vector<float>(band.Area() * 4, 1.0f);
    LayerBlend blend;
    StyleSurroundings around{square, band, 120, {}};

    Scene() {
        for (std::int32_t y = square.top; y < square.Bottom(); ++y) {
            for (std::int32_t x = square.left; x < square.Right(); ++x) {
                float* p = &layer[(static_cast<std::size_t>(y) * band.width + x) * 4];
                p[0] = kLayer[0], p[1] = kLayer[1], p[2] = kLayer[2], p[3] = 1;
            }
        }
    }
    std::uint32_t Draw(const LayerEffects& effects, PlaneRect part) {
        std::vector<float> scratch(StyleScratchFloats(effects, part, ColourSpace::Rgb));
        const LayerPixels pixels{ColourSpace::Rgb, layer.data(), band};
        const std::size_t start = static_cast<std::size_t>(part.top - band.top) * band.width * 4;
        return DrawStyledLayer(effects, around, blend, pixels, nullptr, backdrop.data() + start, part, scratch);
    }
    std::uint32_t Draw(const LayerEffects& effects) { return Draw(effects, band); }
    // Any rectangle of the band, through a backdrop of its own width.
    void DrawTile(const LayerEffects& effects, PlaneRect tile) {
        std::vector<float> part(tile.Area() * 4);
        const auto at = [&](std::int32_t x, std::int32_t y) {
            return backdrop.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * band.width + x) * 4);
        };
        for (std::int32_t y = 0; y < tile.height; ++y) {
            std::copy(at(tile.left, tile.top + y), at(tile.Right(), tile.top + y), part.begin() + y * tile.width * 4);
        }
        std::vector<float> scratch(StyleScratchFloats(effects, tile, ColourSpace::Rgb));
        const LayerPixels pixels{ColourSpace::Rgb, layer.data(), band};
        DrawStyledLayer(effects, around, blend, pixels, nullptr, part.data(), tile, scratch);
        for (std::int32_t y = 0; y < tile.height; ++y) {
            const auto row = part.begin() + y * tile.width * 4;
            std::copy(row, row + tile.width * 4, at(tile.left, tile.top + y));
        }
    }
    const float* At(int x, int y) const { return &backdrop[(static_cast<std::size_t>(y) * band.width + x) * 4]; }
    float Red(int x, int y) const { return At(x, y)[0]; }
};

// The expected red over white of a colour `c` laid over a pixel at `strength`.
float Over(float below, float c, float strength) { return below + strength * (c - below); }

TEST(RenderStyledLayerTest, WithoutEffectsTheLayerCompositesAsAnyLayer) {
    Scene scene;
    scene.blend.opacity = 0.5f;
    LayerEffects none;
    EXPECT_EQ(scene.Draw(none), 0u);
    EXPECT_FLOAT_EQ(scene.Red(10, 10), Over(1, kLayer[0], 0.5f));
    EXPECT_FLOAT_EQ(scene.Red(2, 2), 1);
    EXPECT_FLOAT_EQ(scene.At(2, 2)[3], 1);
}

TEST(RenderStyledLayerTest, ColourOverlayUnderTheLayersModeAndIgnoringFill) {
    LayerEffects effects;
    effects.colourOverlays.push_back({Normal(0.75), Rgb(1, 0, 0)});
    Scene plain;
    plain.Draw(effects);
    EXPECT_FLOAT_EQ(plain.Red(10, 10), Over(kLayer[0], 1, 0.75f));
    EXPECT_FLOAT_EQ(plain.At(10, 10)[1], Over(kLayer[1], 0, 0.75f));
    EXPECT_FLOAT_EQ(plain.Red(20, 20), 1);
    // The overlay's own mode acts on the layer's content.
    effects.colourOverlays[0] = {{true, Key("mul "), 1}, Rgb(0.5, 0.5, 0.5)};
    Scene multiplied;
    multiplied.Draw(effects);
    EXPECT_FLOAT_EQ(multiplied.Red(10, 10), kLayer[0] * 0.5f);
    // The result goes onto the backdrop under the layer's mode; fill does not fade the overlay.
    effects.colourOverlays[0] = {Normal(), Rgb(0.5, 0.5, 0.5)};
    Scene screened;
    for (std::size_t i = 0; i < screened.backdrop.size(); ++i) screened.backdrop[i] = i % 4 == 3 ? 1.0f : 0.5f;
    screened.blend.mode = BlendMode::Multiply;
    screened.blend.fill = 0;
    screened.Draw(effects);
    EXPECT_FLOAT_EQ(screened.Red(10, 10), 0.25f);
    EXPECT_FLOAT_EQ(screened.Red(2, 10), 0.5f);
}

ShadowEffect Shadow(double distance, double size) {
    ShadowEffect shadow;
    shadow.blend = Normal(0.5);
    shadow.colour = Rgb(0, 0, 0);
    shadow.useGlobalLight = false;
    shadow.angle = 90;  // light from above: the shadow falls downwards
    shadow.distance = distance;
    shadow.size = size;
    return shadow;
}

TEST(RenderStyledLayerTest, DropShadowOffsetBlurAndKnockout) {
    LayerEffects effects;
    effects.dropShadows.push_back(Shadow(3, 0));
    Scene hard;
    hard.Draw(effects);
    EXPECT_FLOAT_EQ(hard.Red(10, 18), 0.5f);  // the square's last row is 15, moved by 3
    EXPECT_FLOAT_EQ(hard.Red(10, 19), 1);
    EXPECT_FLOAT_EQ(hard.Red(10, 12), kLayer[0]);
    // Fill 0: the shadow is knocked out under the shape, unless told otherwise.
    Scene empty;
    empty.blend.fill = 0;
    empty.Draw(effects);
    EXPECT_FLOAT_EQ(empty.Red(10, 12), 1);
    effects.dropShadows[0].knocksOut = false;
    Scene through;
    through.blend.fill = 0;
    through.Draw(effects);
    EXPECT_FLOAT_EQ(through.Red(10, 12), 0.5f);
    // Size 2: two box passes of radius 1 down the column, weights 1 2 3 2 1 over 9;
    // at row 17 the window 15..19 holds rows 15 to 18 of the shadow: 8 / 9.
    effects.dropShadows[0] = Shadow(3, 2);
    Scene soft;
    soft.Draw(effects);
    EXPECT_NEAR(soft.Red(12, 17), 1 - 0.5f * 8 / 9, 1e-6);
    // The global light's angle where the effect uses it.
    effects.dropShadows[0] = Shadow(3, 0);
    effects.dropShadows[0].useGlobalLight = true;
    effects.dropShadows[0].angle = 0;
    Scene global;
    global.around.globalAngle = 90;
    global.Draw(effects);
    EXPECT_FLOAT_EQ(global.Red(10, 18), 0.5f);
    // Spread grows the shape by spread * size before the rest blurs it.
    effects.dropShadows[0] = Shadow(0, 4);
    effects.dropShadows[0].spread = 1;
    Scene spread;
    spread.Draw(effects);
    EXPECT_FLOAT_EQ(spread.Red(10, 19), 0.5f);   // 4 below the last row: grown by 4
    EXPECT_FLOAT_EQ(spread.Red(10, 20), 1);
}

TEST(RenderStyledLayerTest, InnerShadowInsideTheShapeOnly) {
    LayerEffects effects;
    effects.innerShadows.push_back(Shadow(2, 0));
    effects.innerShadows[0].blend.opacity = 1;
    Scene scene;
    scene.Draw(effects);
    EXPECT_FLOAT_EQ(scene.Red(12, 8), 0);
    EXPECT_FLOAT_EQ(scene.Red(12, 9), 0);
    EXPECT_FLOAT_EQ(scene.Red(12, 10), kLayer[0]);
    EXPECT_FLOAT_EQ(scene.Red(12, 6), 1);  // never outside
}

GlowEffect Glow(double size) {
    GlowEffect glow;
    glow.blend = Normal();
    glow.colour = Rgb(1, 1, 0);
    glow.precise = true;
    glow.size = size;
    return glow;
}

TEST(RenderStyledLayerTest, OuterGlowFadesWithTheDistance) {
    LayerEffects effects;
    effects.outerGlows.push_back(Glow(4));
    Scene scene;
    scene.Draw(effects);
    // Precise: 1 - d / size at a distance d from the shape.
    EXPECT_FLOAT_EQ(scene.At(17, 12)[2], Over(1, 0, 0.5f));
    EXPECT_FLOAT_EQ(scene.At(16, 12)[2], Over(1, 0, 0.75f));
    EXPECT_FLOAT_EQ(scene.At(19, 12)[2], 1);
    EXPECT_FLOAT_EQ(scene.Red(12, 12), kLayer[0]);
}

TEST(RenderStyledLayerTest, InnerGlowFromTheEdgeOrTheCentre) {
    LayerEffects effects;
    effects.innerGlows.push_back(Glow(4));
    Scene edge;
    edge.Draw(effects);
    EXPECT_FLOAT_EQ(edge.At(8, 12)[2], Over(kLayer[2], 0, 0.75f));  // 1 from the nearest pixel outside
    EXPECT_FLOAT_EQ(edge.At(9, 12)[2], Over(kLayer[2], 0, 0.5f));
    EXPECT_FLOAT_EQ(edge.At(12, 12)[2], kLayer[2]);
    effects.innerGlows[0].source = GlowSource::kCentre;
    Scene centre;
    centre.Draw(effects);
    EXPECT_FLOAT_EQ(centre.At(8, 12)[2], Over(kLayer[2], 0, 0.25f));
    EXPECT_FLOAT_EQ(centre.At(12, 12)[2], 0);
    EXPECT_FLOAT_EQ(centre.At(4, 12)[2], 1);
}

TEST(RenderStyledLayerTest, SatinIsTheDifferenceOfTwoShiftedCopies) {
    LayerEffects effects;
    SatinEffect satin;
    satin.blend = Normal();
    satin.colour = Rgb(0, 0, 0);
    satin.angle = 0;
    satin.distance = 2;
    effects.satins.push_back(satin);
    Scene scene;
    scene.Draw(effects);
    // |A(x + 2) - A(x - 2)| along the row: 1 within 2 of the left and right edges.
    EXPECT_FLOAT_EQ(scene.Red(8, 12), 0);
    EXPECT_FLOAT_EQ(scene.Red(9, 12), 0);
    EXPECT_FLOAT_EQ(scene.Red(10, 12), kLayer[0]);
    EXPECT_FLOAT_EQ(scene.Red(15, 12), 0);
    effects.satins[0].invert = true;
    Scene inverted;
    inverted.Draw(effects);
    EXPECT_FLOAT_EQ(inverted.Red(8, 12), kLayer[0]);
    EXPECT_FLOAT_EQ(inverted.Red(12, 12), 0);
}

StrokeEffect Stroke(StrokePosition position, double size) {
    StrokeEffect stroke;
    stroke.blend = Normal();
    stroke.position = position;
    stroke.size = size;
    stroke.colour = Rgb(1, 0, 0);
    return stroke;
}

TEST(RenderStyledLayerTest, StrokesOutsideInsideAndCentred) {
    // A stroke of size s covers s pixels from the shape's edge (a pixel whose
    // centre is d from the nearest pixel on the other side: clamp(s + 1 - d)).
    const struct {
        StrokePosition position;
        double size;
        int x;
        float stroke;  // the stroke's share of the pixel's green (0 in the stroke's colour)
        bool inside;
    } cases[] = {
        {StrokePosition::kOutside, 2, 16, 1, false},    {StrokePosition::kOutside, 2, 17, 1, false},
        {StrokePosition::kOutside, 2, 18, 0, false},    {StrokePosition::kOutside, 2, 15, 0, true},
        {StrokePosition::kOutside, 1.5, 17, 0.5f, false},
        {StrokePosition::kInside, 2, 15, 1, true},      {StrokePosition::kInside, 2, 14, 1, true},
        {StrokePosition::kInside, 2, 13, 0, true},      {StrokePosition::kInside, 2, 16, 0, false},
        {StrokePosition::kInside, 1.5, 14, 0.5f, true},
        {StrokePosition::kCentre, 2, 15, 1, true},      {StrokePosition::kCentre, 2, 16, 1, false},
        {StrokePosition::kCentre, 2, 14, 0, true},      {StrokePosition::kCentre, 2, 17, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.position) << " at " << c.x);
        LayerEffects effects;
        effects.strokes.push_back(Stroke(c.position, c.size));
        Scene scene;
        scene.Draw(effects);
        const float below = c.inside ? kLayer[1] : 1.0f;
        EXPECT_NEAR(scene.At(c.x, 12)[1], Over(below, 0, c.stroke), 1e-6);
    }
}

BevelEffect Bevel(double size, double depth) {
    BevelEffect bevel;
    bevel.enabled = true;
    bevel.size = size;
    bevel.depth = depth;
    bevel.useGlobalLight = false;
    bevel.angle = 180;  // light from the left
    bevel.altitude = 30;
    bevel.highlight = Normal(0.8);
    bevel.highlightColour = Rgb(1, 1, 1);
    bevel.shadow = Normal(0.6);
    bevel.shadowColour = Rgb(0, 0, 0);
    return bevel;
}

// Along the square's middle row an inner smooth bevel of size 2 has heights
// 2 * depth times the coverage blurred twice by a box 2 pixels wide (taps
// 1/4 1/2 1/4, twice: 1 4 6 4 1 over 16). A pixel's slope across the row is
// the difference of its neighbours' heights over 2; lit from the left at
// 30 degrees its normal (-slope, 0, 1) meets the light (-cos 30, 0, sin 30)
// at (sin 30 + slope cos 30) / |normal|; above sin 30 it is highlighted by
// the excess over 1 - sin 30, below darkened by the loss over sin 30.
float BevelledRed(int x, double depth, bool up = true) {
    constexpr double kTaps[] = {1, 4, 6, 4, 1};
    const auto height = [&](int at) {
        double sum = 0;
        for (int k = -2; k <= 2; ++k) sum += (at + k >= 8 && at + k < 16 ? kTaps[k + 2] : 0) / 16;
        return 2 * depth * (up ? 1 : -1) * sum;
    };
    const double slope = (height(x + 1) - height(x - 1)) / 2;
    const double lz = 0.5, lx = std::sqrt(0.75);
    const double lit = (lz + slope * lx) / std::sqrt(slope * slope + 1);
    if (lit > lz) return Over(kLayer[0], 1, static_cast<float>(0.8 * (lit - lz) / (1 - lz)));
    return Over(kLayer[0], 0, static_cast<float>(0.6 * std::min(1.0, (lz - lit) / lz)));
}

TEST(RenderStyledLayerTest, InnerSmoothBevelLightsTheEdgeFacingTheLight) {
    for (const double depth : {0.5, 1.0}) {
        SCOPED_TRACE(depth);
        LayerEffects effects;
        effects.bevels.push_back(Bevel(2, depth));
        Scene scene;
        EXPECT_EQ(scene.Draw(effects), 0u);
        for (const int x : {8, 9, 10, 13, 14, 15}) EXPECT_NEAR(scene.Red(x, 12), BevelledRed(x, depth), 1e-5) << x;
        EXPECT_GT(scene.Red(8, 12), kLayer[0]);  // the lit edge brightens
        EXPECT_LT(scene.Red(15, 12), kLayer[0]);  // the opposite one darkens
        // The flat interior gets neither; nothing is drawn beyond the shape.
        for (const int at : {11, 12}) EXPECT_FLOAT_EQ(scene.Red(at, at), kLayer[0]);
        EXPECT_FLOAT_EQ(scene.Red(7, 12), 1);
        EXPECT_FLOAT_EQ(scene.Red(16, 12), 1);
    }
    // Sunk (direction down), the sides swap.
    LayerEffects down;
    down.bevels.push_back(Bevel(2, 0.5));
    down.bevels[0].up = false;
    Scene sunk;
    sunk.Draw(down);
    EXPECT_NEAR(sunk.Red(8, 12), BevelledRed(8, 0.5, false), 1e-5);
    EXPECT_LT(sunk.Red(8, 12), kLayer[0]);
    // The global light: its angle and altitude where the bevel uses it.
    LayerEffects global;
    global.bevels.push_back(Bevel(2, 0.5));
    global.bevels[0].useGlobalLight = true;
    global.bevels[0].angle = 0;
    Scene lit;
    lit.around.globalAngle = 180;
    lit.around.globalAltitude = 30;
    lit.Draw(global);
    EXPECT_NEAR(lit.Red(8, 12), BevelledRed(8, 0.5), 1e-5);
}

TEST(RenderStyledLayerTest, BevelsNotDrawnLeaveTheLayerAsItIs) {
    Scene plain;
    plain.Draw(LayerEffects{});
    const struct {
        const char* what;
        void (*change)(BevelEffect&);
        std::uint32_t undrawn;
    } cases[] = {
        {"disabled", [](BevelEffect& b) { b.enabled = false; }, 0},
        {"highlight and shadow at 0%", [](BevelEffect& b) { b.highlight.opacity = b.shadow.opacity = 0; }, 0},
        {"outer bevel", [](BevelEffect& b) { b.style = BevelStyle::kOuter; }, kUndrawnOuterBevel},
        {"pillow emboss", [](BevelEffect& b) { b.style = BevelStyle::kPillow; }, kUndrawnPillowEmboss},
        {"chisel hard", [](BevelEffect& b) { b.technique = BevelTechnique::kChiselHard; }, kUndrawnChiselHard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerEffects effects;
        effects.bevels.push_back(Bevel(2, 1));
        c.change(effects.bevels[0]);
        Scene scene;
        EXPECT_EQ(scene.Draw(effects), c.undrawn);
        EXPECT_EQ(scene.backdrop, plain.backdrop);
    }
    // Drawn, but without its soften and its sub-effects: each named.
    LayerEffects effects;
    effects.bevels.push_back(Bevel(2, 1));
    effects.bevels[0].soften = 1;
    effects.bevels[0].textured = true;
    Scene scene;
    EXPECT_EQ(scene.Draw(effects), kUndrawnBevelSoften | kUndrawnBevelTexture);
    EXPECT_EQ(UndrawnStyleNames(kUndrawnBevelSoften | kUndrawnBevelTexture),
              (std::vector<std::string_view>{"bevel soften", "bevel texture"}));
    EXPECT_NE(scene.backdrop, plain.backdrop);
}

TEST(RenderStyledLayerTest, GradientAndPatternOverlays) {
    LayerEffects effects;
    GradientOverlay overlay;
    overlay.blend = Normal();
    overlay.gradient.smoothness = 0;
    overlay.gradient.colours = {{0, 0.5, Rgb(0, 0, 0)}, {1, 0.5, Rgb(1, 1, 1)}};
    overlay.placement.angle = 0;
    effects.gradientOverlays.push_back(overlay);
    Scene gradient;
    gradient.Draw(effects);
    // Linear over the layer's box, sampled at pixel corners: t = 1/2 + (x - 12) / 8.
    EXPECT_FLOAT_EQ(gradient.Red(9, 12), 0.125f);
    EXPECT_FLOAT_EQ(gradient.Red(15, 9), 0.875f);

    const float tile[] = {1, 0, 0, 1, 0, 0, 1, 1};  // red, blue
    const PatternTile tiles[] = {{"dots", tile, 2, 1}};
    PatternOverlay pattern;
    pattern.blend = Normal();
    pattern.placement.pattern.id = "dots";
    LayerEffects patterned;
    patterned.patternOverlays.push_back(pattern);
    Scene scene;
    scene.around.patterns = tiles;
    EXPECT_EQ(scene.Draw(patterned), 0u);
    EXPECT_FLOAT_EQ(scene.Red(8, 12), 1);
    EXPECT_FLOAT_EQ(scene.At(9, 12)[2], 1);
    EXPECT_FLOAT_EQ(scene.Red(10, 12), 1);
    // A pattern the document holds no tile of is said, and the layer drawn without it.
    Scene missing;
    EXPECT_EQ(missing.Draw(patterned), kUndrawnPattern);
    EXPECT_FLOAT_EQ(missing.Red(8, 12), kLayer[0]);
}

TEST(RenderStyledLayerTest, EffectsStackInPhotoshopsOrder) {
    LayerEffects effects;
    GradientOverlay gradient;
    gradient.blend = Normal();
    gradient.gradient.colours = {{0, 0.5, Rgb(0, 1, 0)}};
    effects.gradientOverlays.push_back(gradient);
    effects.colourOverlays.push_back({Normal(), Rgb(1, 0, 0)});
    effects.innerShadows.push_back(Shadow(2, 0));
    effects.innerShadows[0].blend.opacity = 1;
    effects.strokes.push_back(Stroke(StrokePosition::kInside, 1));
    effects.strokes[0].colour = Rgb(0, 0, 1);
    Scene scene;
    scene.Draw(effects);
    EXPECT_FLOAT_EQ(scene.Red(12, 12), 1);       // the colour overlay above the gradient overlay
    EXPECT_FLOAT_EQ(scene.At(12, 9)[0], 0);      // the inner shadow above both
    EXPECT_FLOAT_EQ(scene.At(8, 12)[2], 1);      // the stroke above everything
    // Several of a kind: the first listed on top.
    LayerEffects two;
    two.colourOverlays = {{Normal(), Rgb(0, 0, 1)}, {Normal(), Rgb(1, 0, 0)}};
    Scene stacked;
    stacked.Draw(two);
    EXPECT_FLOAT_EQ(stacked.At(12, 12)[2], 1);
    // The master switch off: the layer alone.
    effects.enabled = false;
    Scene off;
    off.Draw(effects);
    EXPECT_FLOAT_EQ(off.Red(12, 12), kLayer[0]);
}

TEST(RenderStyledLayerTest, BandsDrawWhatTheWholeDraws) {
    LayerEffects effects;
    effects.dropShadows.push_back(Shadow(3, 3));
    GlowEffect glow = Glow(3);
    glow.precise = false;
    glow.spread = 0.3;
    effects.outerGlows.push_back(glow);
    SatinEffect satin;
    satin.blend = Normal(0.5);
    satin.distance = 2;
    satin.size = 2;
    effects.satins.push_back(satin);
    effects.strokes.push_back(Stroke(StrokePosition::kCentre, 3));
    effects.bevels.push_back(Bevel(3, 1));
    Scene whole, banded;
    whole.Draw(effects);
    for (std::int32_t top = 0; top < 24; top += 5) {
        banded.Draw(effects, {0, top, 24, std::min(5, 24 - top)});
    }
    for (std::size_t i = 0; i < whole.backdrop.size(); ++i) ASSERT_FLOAT_EQ(banded.backdrop[i], whole.backdrop[i]) << i;
}

// The compositor's hook draws a wide layer in tiles: the same pixels, exactly.
TEST(RenderStyledLayerTest, TilesDrawWhatTheWholeDraws) {
    LayerEffects effects;
    effects.dropShadows.push_back(Shadow(3, 3));
    effects.innerShadows.push_back(Shadow(2, 2));
    effects.colourOverlays.push_back({Normal(0.5), StyleColour{}});
    effects.strokes.push_back(Stroke(StrokePosition::kOutside, 2));
    Scene whole, tiled;
    whole.Draw(effects);
    for (std::int32_t top = 0; top < 24; top += 5) {
        for (std::int32_t left = 0; left < 24; left += 7) {
            tiled.DrawTile(effects, {left, top, std::min(7, 24 - left), std::min(5, 24 - top)});
        }
    }
    for (std::size_t i = 0; i < whole.backdrop.size(); ++i) ASSERT_EQ(tiled.backdrop[i], whole.backdrop[i]) << i;
}

TEST(RenderStyledLayerTest, UndrawnEffectsAreNamedAndScratchIsChecked) {
    LayerEffects effects;
    for (const psdtest::NamedDocument& block : psdtest::StyleBlockFixtures()) {
        if (block.name == "stroke") {
            ASSERT_FALSE(ParseLayerEffects(block.bytes, effects).has_value());
        }
    }
    Scene scene;
    const std::uint32_t undrawn = scene.Draw(effects);
    EXPECT_EQ(undrawn, kUndrawnEmboss);
    EXPECT_EQ(UndrawnStyleNames(undrawn), std::vector<std::string_view>{"emboss"});
    effects.dropShadows.push_back(Shadow(1, 1));
    effects.dropShadows[0].contour.linear = false;
    effects.dropShadows[0].noise = 0.1;
    EXPECT_EQ(UndrawnStyleOf(effects, scene.around), kUndrawnEmboss | kUndrawnContour | kUndrawnNoise);
    GradientOverlay perceptual;
    perceptual.blend = Normal();
    perceptual.gradient.interpolation = GradientInterpolation::kPerceptual;
    effects.gradientOverlays.push_back(perceptual);
    const std::uint32_t more = UndrawnStyleOf(effects, scene.around);
    EXPECT_EQ(more & kUndrawnInterpolation, kUndrawnInterpolation);
    EXPECT_EQ(UndrawnStyleNames(more & kUndrawnInterpolation), std::vector<std::string_view>{"gradient interpolation"});

    Scene starved;
    std::vector<float> scratch(10);
    const LayerPixels pixels{ColourSpace::Rgb, starved.layer.data(), starved.band};
    const std::vector<float> before = starved.backdrop;
    EXPECT_EQ(DrawStyledLayer(effects, starved.around, starved.blend, pixels, nullptr, starved.backdrop.data(),
                              starved.band, scratch),
              kUndrawnScratch);
    EXPECT_EQ(starved.backdrop, before);
}

// A reflected 30 degree gradient on 4 x 4 pixels: its end, 2.73 pixels from
// the centre (2, 2), falls in the pixel at (4, 0), so the bands run along the
// diagonal, t = |x - y| / 4; a smooth one eases a quarter of the way between
// two stops but keeps their middle.
TEST(RenderStyledLayerTest, GradientFillEndsOnWholePixels) {
    const PlaneRect rect{0, 0, 4, 4};
    StyleSurroundings around{rect, rect, 120, {}};
    FillLayer fill;
    fill.kind = FillKind::kGradient;
    fill.gradient.colours = {{0, 0.5, Rgb(0, 0, 0)}, {1, 0.5, Rgb(1, 1, 1)}};
    fill.placement.style = GradientStyle::kReflected;
    fill.placement.angle = 30;
    std::vector<float> content(rect.Area() * 4);
    const auto red = [&](int x, int y) { return content[(static_cast<std::size_t>(y) * 4 + x) * 4]; };
    fill.gradient.smoothness = 0;
    ASSERT_TRUE(DrawFillContent(fill, around, ColourSpace::Rgb, rect, content.data()));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_FLOAT_EQ(red(x, y), std::abs(x - y) / 4.0f) << x << ", " << y;
    }
    fill.gradient.smoothness = 1;
    ASSERT_TRUE(DrawFillContent(fill, around, ColourSpace::Rgb, rect, content.data()));
    EXPECT_FLOAT_EQ(red(1, 0), 0.203125f);
    EXPECT_FLOAT_EQ(red(2, 0), 0.5f);
    EXPECT_FLOAT_EQ(red(3, 0), 0.796875f);
}

TEST(RenderStyledLayerTest, FillLayerContents) {
    const PlaneRect rect{0, 0, 4, 2};
    std::vector<float> content(rect.Area() * 4);
    StyleSurroundings around{rect, rect, 120, {}};
    FillLayer solid;
    solid.colour = Rgb(0.25, 0.5, 1);
    ASSERT_TRUE(DrawFillContent(solid, around, ColourSpace::Rgb, rect, content.data()));
    EXPECT_EQ(std::vector<float>(content.begin() + 4, content.begin() + 8), (std::vector<float>{0.25f, 0.5f, 1, 1}));
    FillLayer gradient;
    gradient.kind = FillKind::kGradient;
    gradient.gradient.smoothness = 0;
    gradient.gradient.colours = {{0, 0.5, Rgb(0, 0, 0)}, {1, 0.5, Rgb(1, 1, 1)}};
    gradient.gradient.opacities = {{0, 0.5, 1}, {1, 0.5, 0.5}};
    gradient.placement.angle = 0;
    ASSERT_TRUE(DrawFillContent(gradient, around, ColourSpace::Rgb, rect, content.data()));
    EXPECT_FLOAT_EQ(content[4], 0.25f);  // t at x = 1: 1/2 + (1 - 2) / 4
    EXPECT_FLOAT_EQ(content[7], 1 - 0.25f * 0.5f);
    std::vector<float> gray(rect.Area() * 2);
    ASSERT_TRUE(DrawFillContent(gradient, around, ColourSpace::Gray, rect, gray.data()));
    EXPECT_FLOAT_EQ(gray[2 * 3], 0.75f);
    FillLayer pattern;
    pattern.kind = FillKind::kPattern;
    pattern.pattern.pattern.id = "checks";
    EXPECT_FALSE(DrawFillContent(pattern, around, ColourSpace::Rgb, rect, content.data()));
    const float tile[] = {0, 0, 0, 1, 1, 1, 1, 1};
    const PatternTile tiles[] = {{"checks", tile, 1, 2}};
    around.patterns = tiles;
    ASSERT_TRUE(DrawFillContent(pattern, around, ColourSpace::Rgb, rect, content.data()));
    EXPECT_FLOAT_EQ(content[0], 0);
    EXPECT_FLOAT_EQ(content[4 * 4], 1);  // the second row
}

}  // namespace
