// The compositor of documents on hand-made files of a few pixels: each case
// states its layers and the pixels the definitions give.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <algorithm>
#include <vector>

#include "document/PS30Document.h"
#include "hostkit/Environment.h"
#include "pixels/LabKernels.h"
#include "render/RenderDocument.h"
#include "tests/support/HostileFixtures.h"
#include "tests/support/PsdBuilder.h"
#include "tests/unit/ParseHarness.h"
#include "tests/unit/RenderHarness.h"

namespace {

using namespace psdtest;
using rendertest::Pixel;

// 8-bit level of a fraction, rounded to nearest.
int Level(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }
double Unit(int level) { return level / 255.0; }

Plane RowPlane(const std::vector<Pixel>& pixels, int component) {
    return FromFunction(static_cast<std::int32_t>(pixels.size()), 1, 8,
                        [&](std::int32_t x, std::int32_t) { return pixels[std::size_t(x)][std::size_t(component)]; });
}

// A one-row RGB layer from column `left` on, with transparency.
Layer RgbLayer(std::int32_t left, const std::vector<Pixel>& pixels, const char (&mode)[5] = "norm") {
    const auto right = left + static_cast<std::int32_t>(pixels.size());
    Layer layer = MakeLayer(
        0, left, 1, right,
        {{-1, RowPlane(pixels, 3)}, {0, RowPlane(pixels, 0)}, {1, RowPlane(pixels, 1)}, {2, RowPlane(pixels, 2)}});
    std::memcpy(layer.blendKey.data(), mode, 4);
    return layer;
}

// An opaque layer of one colour over the whole row.
Layer Ground(std::int32_t width, std::uint8_t level) {
    return RgbLayer(0, std::vector<Pixel>(std::size_t(width), Pixel{level, level, level, 255}));
}

Layer Folder(std::uint32_t kind, std::string_view mode = "pass", std::uint8_t opacity = 255) {
    Layer layer;
    std::memcpy(layer.blendKey.data(), mode.data(), 4);
    layer.opacity = opacity;
    layer.info.push_back(GroupBlock(kind));
    return layer;
}
Layer GroupEnd() { return Folder(3, "norm"); }

Document RgbDocument(std::int32_t width, std::vector<Layer> layers) {
    Document doc;
    doc.header.channels = 3;
    doc.header.width = std::uint32_t(width);
    doc.header.height = 1;
    doc.composite.channels = {Fill(width, 1, 255), Fill(width, 1, 255), Fill(width, 1, 255)};
    doc.layers.layers = std::move(layers);
    return doc;
}

// The user mask of a layer over its own columns, with mask parameters.
void AddMask(Layer& layer, std::int32_t left, const std::vector<std::uint8_t>& values, Bytes parameters = {},
             std::uint8_t defaultColor = 0, std::int32_t top = 0, std::int32_t bottom = 1) {
    const auto right = left + static_cast<std::int32_t>(values.size());
    layer.mask = Mask(top, left, bottom, right, defaultColor, parameters.empty() ? 0 : 0x10);
    if (!parameters.empty()) {
        layer.mask->afterFlags = parameters;
        if (layer.mask->afterFlags.size() < 2) layer.mask->afterFlags.push_back(0);
    }
    const Plane plane = FromFunction(right - left, bottom - top, 8,
                                     [&](std::int32_t x, std::int32_t) { return values[std::size_t(x)]; });
    layer.channels.push_back(Channel(-2, plane));
}

Bytes DoubleBytes(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Bytes out;
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(std::uint8_t(bits >> shift));
    return out;
}

// A one-row document of `mode` and `depth` whose layers hold one pixel each:
// planes (colour channels then transparency) given as fractions.
Document OnePixelDocument(std::uint16_t mode, int depth, int colours, const std::vector<std::vector<double>>& layers,
                          const std::vector<std::uint8_t>& opacities) {
    Document doc;
    doc.header.mode = mode;
    doc.header.depth = std::uint16_t(depth);
    doc.header.channels = std::uint16_t(colours);
    doc.header.width = 1;
    doc.header.height = 1;
    const auto plane = [&](double v) {
        if (depth == 32) return FloatPlane(1, 1, [v](std::int32_t, std::int32_t) { return float(v); });
        const double top = depth == 16 ? 65535.0 : 255.0;
        return Fill(1, 1, std::uint16_t(std::lround(v * top)), depth);
    };
    for (int c = 0; c < colours; ++c) doc.composite.channels.push_back(plane(1.0));
    for (std::size_t k = 0; k < layers.size(); ++k) {
        std::vector<std::pair<std::int16_t, Plane>> channels;
        channels.emplace_back(-1, plane(layers[k].back()));
        for (int c = 0; c < colours; ++c) channels.emplace_back(std::int16_t(c), plane(layers[k][std::size_t(c)]));
        Layer layer = MakeLayer(0, 0, 1, 1, channels);
        layer.opacity = opacities[k];
        doc.layers.layers.push_back(layer);
    }
    return doc;
}

class RenderDocumentTest : public rendertest::RenderTest {};

#define EXPECT_LEVEL(actual, expected) EXPECT_NEAR(int(actual), (expected), 1)

TEST_F(RenderDocumentTest, LayersGoOverEachOtherWithTheirAlphaAndOpacity) {
    Layer top = RgbLayer(0, {{255, 0, 0, 255}, {255, 0, 0, 128}, {0, 0, 255, 0}});
    top.opacity = 128;
    ASSERT_EQ(Render(RgbDocument(4, {Ground(4, 100), top})), kKroOk);
    const double a0 = Unit(128), a1 = Unit(128) * Unit(128);
    EXPECT_LEVEL(At(0)[0], Level(a0 + (1 - a0) * Unit(100)));
    EXPECT_LEVEL(At(0)[1], Level((1 - a0) * Unit(100)));
    EXPECT_LEVEL(At(1)[0], Level(a1 + (1 - a1) * Unit(100)));
    EXPECT_EQ(At(2), (Pixel{100, 100, 100, 255}));
    EXPECT_EQ(At(3), (Pixel{100, 100, 100, 255}));  // beyond the layer
    EXPECT_EQ(report.skippedLayers, 0);
}

TEST_F(RenderDocumentTest, WhereNoLayerLiesTheCompositeIsClear) {
    ASSERT_EQ(Render(RgbDocument(3, {RgbLayer(1, {{10, 20, 30, 255}})})), kKroOk);
    EXPECT_EQ(At(0)[3], 0);
    EXPECT_EQ(At(1), (Pixel{10, 20, 30, 255}));
    EXPECT_EQ(At(2)[3], 0);
}

// Fill fades the source after the blend for most modes, and weakens it
// before the blend for the eight that take it so (linear dodge among them).
TEST_F(RenderDocumentTest, FillOpacityActsAfterTheBlendOrBeforeItByMode) {
    struct Case {
        const char* mode;
        bool opacityInstead;
        int expected;
    };
    const double b = Unit(150), s = Unit(150), f = Unit(128);
    const Case cases[] = {
        {"norm", false, Level((1 - f) * b + f * s)},
        {"lddg", false, Level(std::min(1.0, b + f * s))},
        {"lddg", true, Level((1 - f) * b + f * std::min(1.0, b + s))},
        {"mul ", false, Level((1 - f) * b + f * b * s)},
    };
    for (const Case& c : cases) {
        Layer top = RgbLayer(0, {{150, 150, 150, 255}});
        std::memcpy(top.blendKey.data(), c.mode, 4);
        if (c.opacityInstead)
            top.opacity = 128;
        else
            top.info.push_back(Block("iOpa", {128, 0, 0, 0}));
        ASSERT_EQ(Render(RgbDocument(1, {Ground(1, 150), top})), kKroOk) << c.mode;
        EXPECT_LEVEL(At(0)[0], c.expected) << c.mode << (c.opacityInstead ? " opacity" : " fill");
    }
}

TEST_F(RenderDocumentTest, UserMaskCoversAsStoredWithItsDefaultColourOutside) {
    Layer top = RgbLayer(0, std::vector<Pixel>(4, Pixel{0, 0, 0, 255}));
    AddMask(top, 1, {0, 128}, {}, 255);  // columns 1 and 2; 0 and 3 take the default
    ASSERT_EQ(Render(RgbDocument(4, {Ground(4, 200), top})), kKroOk);
    EXPECT_EQ(At(0)[0], 0);
    EXPECT_EQ(At(1)[0], 200);
    EXPECT_LEVEL(At(2)[0], Level((1 - Unit(128)) * Unit(200)));
    EXPECT_EQ(At(3)[0], 0);
}

TEST_F(RenderDocumentTest, MaskDensityWeakensWhatTheMaskHides) {
    Layer top = RgbLayer(0, std::vector<Pixel>(2, Pixel{0, 0, 0, 255}));
    AddMask(top, 0, {0, 255}, {0x01, 153});  // density 60%
    ASSERT_EQ(Render(RgbDocument(2, {Ground(2, 200), top})), kKroOk);
    const double covered = 1 - Unit(153);  // mask 0 at density d covers 1 - d
    EXPECT_LEVEL(At(0)[0], Level((1 - covered) * Unit(200)));
    EXPECT_EQ(At(1)[0], 0);
}

// A feathered edge is a symmetric blur of the step: what is lost on one side
// of the edge is gained on the other, and the far ends keep their values.
TEST_F(RenderDocumentTest, MaskFeatherSoftensTheEdgeSymmetrically) {
    std::vector<std::uint8_t> step(32, 0);  // its far end beyond the blur's reach of the edge
    std::fill(step.begin() + 8, step.end(), 255);
    Bytes parameters = {0x02};
    const Bytes feather = DoubleBytes(2.0);
    parameters.insert(parameters.end(), feather.begin(), feather.end());
    Layer top = RgbLayer(0, std::vector<Pixel>(32, Pixel{0, 0, 0, 255}));
    // The mask is taller than the row, so that its blur across rows sees only itself.
    top.top = 0;
    AddMask(top, 0, step, parameters, 0, -12, 13);
    for (auto& channel : top.channels) {
        if (channel.id != -2) continue;
        channel =
            Channel(-2, FromFunction(32, 25, 8, [&](std::int32_t x, std::int32_t) { return step[std::size_t(x)]; }));
    }
    Document file = RgbDocument(40, {Ground(40, 255), top});
    ASSERT_EQ(Render(file), kKroOk);
    // Covered (black) where the mask is 255: the rendered level is 255 - mask.
    for (int k = 0; k < 4; ++k) {
        const int left = 255 - At(std::size_t(7 - k))[0], right = 255 - At(std::size_t(8 + k))[0];
        EXPECT_NEAR(left + right, 255, 2) << k;
        EXPECT_GT(right, left) << k;
    }
    EXPECT_GT(255 - At(7)[0], 0);  // the blur reaches across the edge
    EXPECT_LT(255 - At(8)[0], 255);
    EXPECT_EQ(At(0)[0], 255);  // far from the edge
}

// The feather is a Gaussian whose sigma is the radius, sampled at whole
// pixels: across a step from 0 to 255 at column 8, column 8 + k keeps the
// weights of the offsets from -k onwards, for radii 1 and 3.
TEST_F(RenderDocumentTest, MaskFeatherIsAGaussianOfSigmaTheRadius) {
    for (const double radius : {1.0, 3.0}) {
        std::vector<std::uint8_t> step(40, 0);  // its far end beyond the blur's reach of the edge
        std::fill(step.begin() + 8, step.end(), 255);
        Bytes parameters = {0x02};
        const Bytes feather = DoubleBytes(radius);
        parameters.insert(parameters.end(), feather.begin(), feather.end());
        Layer top = RgbLayer(0, std::vector<Pixel>(40, Pixel{0, 0, 0, 255}));
        // Taller than the row, so that the blur across rows sees only the mask.
        AddMask(top, 0, step, parameters, 0, -16, 17);
        for (auto& channel : top.channels) {
            if (channel.id != -2) continue;
            channel = Channel(
                -2, FromFunction(40, 33, 8, [&](std::int32_t x, std::int32_t) { return step[std::size_t(x)]; }));
        }
        ASSERT_EQ(Render(RgbDocument(40, {Ground(40, 255), top})), kKroOk);
        const auto weight = [radius](int k) { return std::exp(-double(k) * k / (2 * radius * radius)); };
        double total = 0;
        for (int k = -40; k <= 40; ++k) total += weight(k);
        for (int k = -3; k <= 3; ++k) {
            double kept = 0;  // the share of the kernel over columns 8 and beyond
            for (int j = -k; j <= 40; ++j) kept += weight(j);
            EXPECT_LEVEL(255 - At(std::size_t(8 + k))[0], Level(kept / total)) << radius << " " << k;
        }
    }
}

TEST_F(RenderDocumentTest, ClippedLayersBlendWithTheBaseAsAGroupOrEachOnItsOwn) {
    const double base = Unit(128), c = Unit(128), opacity = Unit(128);
    for (const bool asGroup : {true, false}) {
        Layer baseLayer = RgbLayer(0, {{128, 128, 128, 255}, {128, 128, 128, 0}});
        baseLayer.opacity = 128;
        if (!asGroup) baseLayer.info.push_back(Block("clbl", {0, 0, 0, 0}));
        Layer clipped = RgbLayer(0, {{128, 128, 128, 255}, {0, 0, 0, 255}}, "mul ");
        clipped.clipping = 1;
        ASSERT_EQ(Render(RgbDocument(2, {Ground(2, 255), baseLayer, clipped})), kKroOk);
        const double below = opacity * base + (1 - opacity);  // the base over white
        const double expected =
            asGroup ? opacity * base * c + (1 - opacity) : opacity * below * c + (1 - opacity) * below;
        EXPECT_LEVEL(At(0)[0], Level(expected)) << (asGroup ? "as a group" : "one by one");
        EXPECT_EQ(At(1)[0], 255) << "outside the base nothing clipped shows";
    }
}

TEST_F(RenderDocumentTest, PassThroughGroupsBlendWithWhatLiesBelowIsolatedOnesDoNot) {
    const double b = Unit(200), s = Unit(100);
    struct Case {
        const char* mode;
        std::uint8_t opacity;
        double expected;
    };
    const Case cases[] = {
        {"pass", 255, b * s},  // multiply reaches the ground
        {"pass", 128, Unit(128) * b * s + (1 - Unit(128)) * b},
        {"norm", 255, s},  // multiply over nothing: the layer itself
        {"norm", 128, Unit(128) * s + (1 - Unit(128)) * b},
    };
    for (const Case& c : cases) {
        Document file = RgbDocument(
            1, {Ground(1, 200), GroupEnd(), RgbLayer(0, {{100, 100, 100, 255}}, "mul "), Folder(1, c.mode, c.opacity)});
        ASSERT_EQ(Render(file), kKroOk) << c.mode;
        EXPECT_LEVEL(At(0)[0], Level(c.expected)) << c.mode << " " << int(c.opacity);
    }
}

TEST_F(RenderDocumentTest, AGroupsMaskCoversEverythingInIt) {
    Layer folder = Folder(1, "norm");
    AddMask(folder, 0, {0, 255});
    folder.channels.clear();
    folder.channels.push_back(
        Channel(-2, FromFunction(2, 1, 8, [](std::int32_t x, std::int32_t) { return x ? 255 : 0; })));
    Document file = RgbDocument(2, {Ground(2, 200), GroupEnd(), RgbLayer(0, {{0, 0, 0, 255}, {0, 0, 0, 255}}), folder});
    ASSERT_EQ(Render(file), kKroOk);
    EXPECT_EQ(At(0)[0], 200);
    EXPECT_EQ(At(1)[0], 0);
}

// A knockout layer at no fill shows its group's backdrop where it covers:
// nothing in an isolated group (so the ground below the group), what lay
// below the group in a pass-through one; half covered, half of each.
TEST_F(RenderDocumentTest, KnockoutShowsTheGroupsBackdropWhereTheLayerCovers) {
    for (const char* mode : {"norm", "pass"}) {
        Layer knockout = RgbLayer(0, {{255, 255, 255, 255}, {255, 255, 255, 128}, {255, 255, 255, 0}});
        knockout.info.push_back(Block("iOpa", {0, 0, 0, 0}));
        knockout.info.push_back(Block("knko", {1, 0, 0, 0}));
        Document file = RgbDocument(3, {Ground(3, 200), GroupEnd(), Ground(3, 0), knockout, Folder(1, mode)});
        ASSERT_EQ(Render(file), kKroOk) << mode;
        EXPECT_EQ(At(0)[0], 200) << mode;
        EXPECT_LEVEL(At(1)[0], Level(Unit(128) * Unit(200))) << mode;
        EXPECT_EQ(At(2)[0], 0) << mode;
    }
}

TEST_F(RenderDocumentTest, BlendingRangesShowTheLayerByItsOwnAndTheUnderlyingValues) {
    // This layer's gray: hidden below 100, a ramp to 150; underlying: all.
    Layer top = RgbLayer(0, {{50, 50, 50, 255}, {125, 125, 125, 255}, {200, 200, 200, 255}});
    top.blendRanges.assign(10, {0, 0, 255, 255});
    top.blendRanges[0] = {100, 150, 255, 255};
    ASSERT_EQ(Render(RgbDocument(3, {Ground(3, 255), top})), kKroOk);
    EXPECT_EQ(At(0)[0], 255);
    const double w = (125.0 - 100.0) / 50.0;
    EXPECT_LEVEL(At(1)[0], Level(w * Unit(125) + (1 - w)));
    EXPECT_EQ(At(2)[0], 200);

    // The underlying red: shown only where it is at most 100.
    Layer over = RgbLayer(0, {{0, 0, 0, 255}, {0, 0, 0, 255}});
    over.blendRanges.assign(10, {0, 0, 255, 255});
    over.blendRanges[3] = {0, 0, 100, 100};
    ASSERT_EQ(Render(RgbDocument(2, {RgbLayer(0, {{90, 0, 0, 255}, {110, 0, 0, 255}}), over})), kKroOk);
    EXPECT_EQ(At(0)[0], 0);
    EXPECT_EQ(At(1)[0], 110);
}

TEST_F(RenderDocumentTest, HiddenLayersAndGroupsAreLeftOut) {
    Layer hidden = RgbLayer(0, {{0, 0, 0, 255}});
    hidden.flags = 0x02;
    ASSERT_EQ(Render(RgbDocument(1, {Ground(1, 200), hidden})), kKroOk);
    EXPECT_EQ(At(0)[0], 200);

    Layer hiddenFolder = Folder(1);
    hiddenFolder.flags = 0x02;
    ASSERT_EQ(Render(RgbDocument(1, {Ground(1, 200), GroupEnd(), RgbLayer(0, {{0, 0, 0, 255}}), hiddenFolder})),
              kKroOk);
    EXPECT_EQ(At(0)[0], 200);

    const std::uint8_t hide[] = {0, 1};
    RenderOptions options;
    options.hiddenLayers = hide;
    options.hiddenCount = 2;
    ASSERT_EQ(Render(RgbDocument(1, {Ground(1, 200), RgbLayer(0, {{0, 0, 0, 255}})}), options), kKroOk);
    EXPECT_EQ(At(0)[0], 200);
}

TEST_F(RenderDocumentTest, LayersWithoutPixelsAreSkippedAndReported) {
    Layer fill;  // a colour fill layer that stores no pixels
    fill.info.push_back(Block("SoCo", Bytes(16, 0)));
    Layer adjustment;
    adjustment.info.push_back(Block("levl", Bytes(8, 0)));
    ASSERT_EQ(Render(RgbDocument(1, {Ground(1, 200), fill, adjustment})), kKroOk);
    EXPECT_EQ(At(0)[0], 200);
    EXPECT_EQ(report.skippedLayers, 2);
    EXPECT_EQ(report.firstSkipped, 1);
    EXPECT_EQ(report.skippedFeatures, std::uint32_t(kRenderSkip_FillWithoutPixels | kRenderSkip_Adjustment));
}

TEST_F(RenderDocumentTest, RowsComeInBandsTopToBottomAndARefusalEndsTheRendering) {
    Document file = RgbDocument(2, {Ground(2, 9)});
    file.header.height = 5;
    file.composite.channels = {Fill(2, 5, 1), Fill(2, 5, 1), Fill(2, 5, 1)};
    file.layers.layers[0] = MakeLayer(0, 0, 5, 2, {{0, Fill(2, 5, 9)}, {1, Fill(2, 5, 9)}, {2, Fill(2, 5, 9)}});
    RenderOptions options;
    options.bandBytes = 16;  // two rows of 8 bytes a band
    ASSERT_EQ(Render(file, options), kKroOk);
    EXPECT_EQ(out.firstRows, (std::vector<std::int32_t>{0, 2, 4}));
    EXPECT_EQ(out.bytes.size(), 5u * 8u);

    refuseAfter = 1;
    EXPECT_EQ(Render(file, options), kKroErr_ReceptorStop);
    EXPECT_EQ(out.firstRows, (std::vector<std::int32_t>{0, 2}));
}

TEST_F(RenderDocumentTest, SixteenBitDocumentsRenderInSixteenBits) {
    ASSERT_EQ(Render(OnePixelDocument(kRGB, 16, 3, {{0.6, 0.6, 0.6, 1.0}, {0.2, 0.4, 1.0, 1.0}}, {255, 128})), kKroOk);
    ASSERT_EQ(out.bytes.size(), 8u);
    const double a = Unit(128);
    EXPECT_NEAR(Sample16(0), (a * 0.2 + (1 - a) * 0.6) * 65535.0, 2.0);
    EXPECT_NEAR(Sample16(1), (a * 0.4 + (1 - a) * 0.6) * 65535.0, 2.0);
    EXPECT_NEAR(Sample16(2), (a * 1.0 + (1 - a) * 0.6) * 65535.0, 2.0);
    EXPECT_EQ(Sample16(3), 65535);
}

// 32-bit colours are linear light: they mix linearly, then take the sRGB curve.
TEST_F(RenderDocumentTest, ThirtyTwoBitDocumentsMixInLinearLight) {
    ASSERT_EQ(Render(OnePixelDocument(kRGB, 32, 3, {{0.0, 0.0, 0.0, 1.0}, {1.0, 0.25, 0.0, 1.0}}, {255, 128})), kKroOk);
    ASSERT_EQ(out.bytes.size(), 8u);
    const auto srgb = [](double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; };
    const double a = Unit(128);
    EXPECT_NEAR(Sample16(0), srgb(a * 1.0) * 65535.0, 8.0);
    EXPECT_NEAR(Sample16(1), srgb(a * 0.25) * 65535.0, 8.0);
    EXPECT_EQ(Sample16(2), 0);
}

// Stored CMYK samples are inverted inks (the maximum: none); RGB is each
// inverted ink multiplied by the inverted black.
TEST_F(RenderDocumentTest, CmykRendersOnStoredInksAndBecomesRgbByMultiplication) {
    ASSERT_EQ(Render(OnePixelDocument(kCMYK, 8, 4, {{1.0, 1.0, 1.0, Unit(200), 1.0}, {0.0, 1.0, Unit(100), 1.0, 1.0}},
                                      {255, 128})),
              kKroOk);
    const double a = Unit(128);
    const double c = a * 0.0 + (1 - a), m = 1.0, y = a * Unit(100) + (1 - a), k = a * 1.0 + (1 - a) * Unit(200);
    EXPECT_LEVEL(At(0)[0], Level(c * k));
    EXPECT_LEVEL(At(0)[1], Level(m * k));
    EXPECT_LEVEL(At(0)[2], Level(y * k));
    EXPECT_EQ(At(0)[3], 255);
}

// Lab documents blend L, a and b as stored, then become RGB as Lab is delivered.
TEST_F(RenderDocumentTest, LabBlendsInLabThenBecomesRgb) {
    const double a = Unit(128);
    const std::vector<double> below = {Unit(200), Unit(60), Unit(200)}, above = {Unit(60), Unit(220), Unit(90)};
    ASSERT_EQ(Render(OnePixelDocument(
                  kLab, 8, 3, {{below[0], below[1], below[2], 1.0}, {above[0], above[1], above[2], 1.0}}, {255, 128})),
              kKroOk);
    double lab[3];
    for (int c = 0; c < 3; ++c)
        lab[c] = std::round(255.0 * (a * above[std::size_t(c)] + (1 - a) * below[std::size_t(c)]));
    const std::array<double, 3> linear = LinearRgbFromLab(lab[0] * 100.0 / 255.0, lab[1] - 128.0, lab[2] - 128.0);
    const auto srgb = [](double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; };
    for (int c = 0; c < 3; ++c) EXPECT_LEVEL(At(0)[std::size_t(c)], Level(srgb(linear[std::size_t(c)]))) << c;
    EXPECT_EQ(At(0)[3], 255);
}

TEST_F(RenderDocumentTest, GrayIsReplicatedIntoRedGreenAndBlue) {
    ASSERT_EQ(Render(OnePixelDocument(kGrayscale, 8, 1, {{Unit(100), 1.0}, {Unit(200), 1.0}}, {255, 128})), kKroOk);
    const int expected = Level(Unit(128) * Unit(200) + (1 - Unit(128)) * Unit(100));
    EXPECT_LEVEL(At(0)[0], expected);
    EXPECT_EQ(At(0)[0], At(0)[1]);
    EXPECT_EQ(At(0)[0], At(0)[2]);
}

// A record whose parts run past its end is never read beyond: the layer is
// left out and reported, the rest rendered.
TEST_F(RenderDocumentTest, ALayerWhoseRecordRunsPastItsEndIsLeftOut) {
    Layer top = RgbLayer(0, {{1, 2, 3, 255}});
    top.info.push_back(Block("iOpa", {128, 0, 0, 0}));
    ASSERT_EQ(Render(RgbDocument(1, {Ground(1, 200), top})), kKroOk);
    doc->layers[1].recordLength = 30;  // ends inside the channel table
    doc->diagnostics.BeginOperation();
    out = rendertest::CollectedRows{};
    ASSERT_EQ(RenderComposite(*doc, stream, RenderOptions{}, out, &report), kKroOk);
    EXPECT_EQ(At(0)[0], 200);
    EXPECT_EQ(report.skippedLayers, 1);
    EXPECT_EQ(report.firstSkipped, 1);
    EXPECT_EQ(report.skippedFeatures, std::uint32_t(kRenderSkip_Undecodable));
    EXPECT_FALSE(doc->diagnostics.Failed()) << "the report tells of it; the operation succeeded";
}

// Every small hostile document, cut short at every length and with every
// byte set to 0xFF in turn, parses or not; what parses renders or fails
// cleanly, holding nothing afterwards (the sanitizers see any stray access).
TEST_F(RenderDocumentTest, DamagedDocumentsRenderOrFailCleanly) {
    std::vector<NamedDocument> fixtures = HostileFixtures();
    for (NamedDocument& later : LaterDocumentFixtures()) fixtures.push_back(std::move(later));
    std::size_t rendered = 0;
    for (const NamedDocument& fixture : fixtures) {
        for (std::size_t variant = 0; variant < 2 * fixture.bytes.size(); ++variant) {
            Bytes bytes = fixture.bytes;
            if (variant < bytes.size())
                bytes.resize(variant);
            else
                bytes[variant - bytes.size()] = 0xFF;
            doc = std::make_unique<CPS30Document>(kPSDDialect);
            doc->AttachServices(&env.handles(), &env.memory(), &env.host());
            const KroResult result = Render(std::move(bytes));
            if (result == kKroOk) ++rendered;
            if (result == kKroOk && !out.bytes.empty()) {
                ASSERT_EQ(out.bytes.size() % std::size_t(doc->file.header.height), 0u)
                    << fixture.name << " " << variant;
            }
            CloseStream();
            doc.reset();
            ASSERT_TRUE(env.Clean()) << fixture.name << " " << variant << ": " << env.LeakReport();
        }
    }
    EXPECT_GT(rendered, 0u);
    doc = std::make_unique<CPS30Document>(kPSDDialect);
}
}  // namespace
