// Layer effects drawn by the compositor's hooks, on one-row documents: the
// style read from the record's 'lfx2' block, effects below the layer onto
// the backdrop, those inside it onto the layer before its mode applies.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "document/PS30Document.h"
#include "hostkit/Environment.h"
#include "render/RenderDocument.h"
#include "tests/support/EffectFixtures.h"
#include "tests/support/PatternBytes.h"
#include "tests/support/PsdBuilder.h"
#include "tests/support/VectorPathBytes.h"
#include "tests/unit/ParseHarness.h"
#include "tests/unit/RenderHarness.h"

namespace {

using namespace psdtest;
using rendertest::Pixel;

Layer RowLayer(std::int32_t left, std::int32_t right, std::uint8_t level, const char (&mode)[5] = "norm") {
    const std::int32_t width = right - left;
    Layer layer = MakeLayer(0, left, 1, right,
                            {{-1, Fill(width, 1, 255)}, {0, Fill(width, 1, level)}, {1, Fill(width, 1, level)},
                             {2, Fill(width, 1, level)}});
    std::memcpy(layer.blendKey.data(), mode, 4);
    return layer;
}

Document RowDocument(std::int32_t width, std::vector<Layer> layers, std::vector<Resource> resources = {}) {
    Document doc;
    doc.header.channels = 3;
    doc.header.width = std::uint32_t(width);
    doc.header.height = 1;
    doc.composite.channels = {Fill(width, 1, 255), Fill(width, 1, 255), Fill(width, 1, 255)};
    doc.resources = std::move(resources);
    doc.layers.layers = std::move(layers);
    return doc;
}

void RedOverlayAt(DescriptorWriter& root, double opacity) {
    root.Object("SoFi", "SoFi", [opacity](DescriptorWriter& s) {
        s.Bool("enab", true);
        s.Enum("Md  ", "BlnM", "Nrml");
        s.UnitFloat("Opct", "#Prc", opacity);
        WriteRgb(s, 255, 0, 0);
    });
}

void RedOverlay(DescriptorWriter& root) { RedOverlayAt(root, 100); }

// A black normal shadow at 50%, `distance` pixels from light at `angle` (no size).
DescriptorWriter::Body HardShadow(double angle, double distance, bool globalLight) {
    return [=](DescriptorWriter& root) {
        root.Object("DrSh", "DrSh", [=](DescriptorWriter& s) {
            s.Bool("enab", true);
            s.Enum("Md  ", "BlnM", "Nrml");
            WriteRgb(s, 0, 0, 0);
            s.UnitFloat("Opct", "#Prc", 50);
            s.Bool("uglg", globalLight);
            s.UnitFloat("lagl", "#Ang", angle);
            s.UnitFloat("Dstn", "#Pxl", distance);
            s.UnitFloat("Ckmt", "#Prc", 0);
            s.UnitFloat("blur", "#Pxl", 0);
        });
    };
}

// Red, green / blue, white: a 2 x 2 pattern in the document's pattern block.
Bytes ChecksPattern() {
    return PatternBytes()
        .Add({"checks", 3, 2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}}, true})
        .bytes;
}

// Paints with the pattern "checks" at 100%, its phase (dx, dy), from the
// document's origin or the layer's.
void ChecksPlacement(DescriptorWriter& holder, double dx, double dy, bool alignWithLayer) {
    holder.Object("Ptrn", "Ptrn", [](DescriptorWriter& p) {
        p.Text("Nm  ", u"Checks");
        p.Text("Idnt", u"checks");
    });
    holder.UnitFloat("Scl ", "#Prc", 100);
    holder.Bool("Algn", alignWithLayer);
    holder.Object("phase", "Pnt ", [=](DescriptorWriter& point) {
        point.Double("Hrzn", dx);
        point.Double("Vrtc", dy);
    });
}

// A 5 x 5 document: white, then a pattern fill layer that stores no pixels.
Document PatternFillDocument(Bytes patterns) {
    Document doc;
    doc.header.width = doc.header.height = 5;
    doc.composite.channels = {Fill(5, 5, 255), Fill(5, 5, 255), Fill(5, 5, 255)};
    Layer fill = MakeLayer(0, 0, 0, 0, {{-1, Plane{}}, {0, Plane{}}, {1, Plane{}}, {2, Plane{}}});
    DescriptorWriter description("null");
    ChecksPlacement(description, 1, 0, false);
    fill.info.push_back(Block("PtFl", description.Versioned()));
    doc.layers.layers = {MakeLayer(0, 0, 5, 5, {{-1, Fill(5, 5, 255)}, {0, Fill(5, 5, 255)}, {1, Fill(5, 5, 255)},
                                                 {2, Fill(5, 5, 255)}}),
                         fill};
    doc.layers.globalInfo.push_back(Block("Patt", std::move(patterns)));
    return doc;
}

class RenderDocumentEffectsTest : public rendertest::RenderTest {};

TEST_F(RenderDocumentEffectsTest, ColourOverlayGoesUnderTheLayersMode) {
    Layer top = RowLayer(1, 3, 100, "mul ");
    top.info.push_back(Block("lfx2", EffectsBlock(RedOverlay)));
    ASSERT_EQ(Render(RowDocument(4, {RowLayer(0, 4, 200), top})), kKroOk);
    EXPECT_EQ(At(1), (Pixel{200, 0, 0, 255}));  // the ground multiplied by the overlay's red
    EXPECT_EQ(At(0), (Pixel{200, 200, 200, 255}));
    EXPECT_EQ(report.skippedFeatures, 0u);
}

TEST_F(RenderDocumentEffectsTest, SixteenBitLayersTakeTheirEffectsInSixteenBits) {
    Document file = RowDocument(4, {});
    file.header.depth = 16;
    file.composite.channels = {Fill(4, 1, 65535, 16), Fill(4, 1, 65535, 16), Fill(4, 1, 65535, 16)};
    Layer top = MakeLayer(0, 1, 1, 3,
                          {{-1, Fill(2, 1, 65535, 16)}, {0, Fill(2, 1, 1000, 16)}, {1, Fill(2, 1, 1000, 16)},
                           {2, Fill(2, 1, 1000, 16)}});
    top.info.push_back(Block("lfx2", EffectsBlock(RedOverlay)));
    file.layers.layers = {top};
    ASSERT_EQ(Render(file), kKroOk);
    std::uint16_t samples[8];
    ASSERT_GE(out.bytes.size(), sizeof samples * 2);
    std::memcpy(samples, out.bytes.data() + 8, sizeof samples);  // pixels 1 and 2
    EXPECT_EQ(samples[0], 65535);
    EXPECT_EQ(samples[1], 0);
    EXPECT_EQ(samples[3], 65535);
    EXPECT_EQ(report.skippedFeatures, 0u);
}

TEST_F(RenderDocumentEffectsTest, FillOpacityFadesTheLayerNotItsEffectsUnlessBlendedAsAGroup) {
    for (const bool asGroup : {false, true}) {
        SCOPED_TRACE(asGroup);
        Layer top = RowLayer(1, 3, 100);
        top.info.push_back(Block("iOpa", {0, 0, 0, 0}));
        if (asGroup) top.info.push_back(Block("infx", {1, 0, 0, 0}));
        top.info.push_back(Block("lfx2", EffectsBlock(RedOverlay)));
        ASSERT_EQ(Render(RowDocument(4, {RowLayer(0, 4, 200), top})), kKroOk);
        EXPECT_EQ(At(2), asGroup ? (Pixel{200, 200, 200, 255}) : (Pixel{255, 0, 0, 255}));
    }
}

// A layer wider than the tiles its effects are drawn in, clear but for four
// pixels: the tiles it leaves clear keep the backdrop, the one it paints in
// takes its shadow and overlay.
TEST_F(RenderDocumentEffectsTest, EffectsOfAWideLayerAreDrawnWhereItHasPixelsAndNowhereElse) {
    constexpr std::int32_t kWidth = 1300;
    Plane alpha = Fill(kWidth, 1, 0);
    alpha.uniform = false;
    alpha.values.assign(kWidth, 0);
    for (std::int32_t x = 700; x < 704; ++x) alpha.values[static_cast<std::size_t>(x)] = 255;
    Layer top = MakeLayer(0, 0, 1, kWidth,
                          {{-1, alpha}, {0, Fill(kWidth, 1, 0)}, {1, Fill(kWidth, 1, 0)}, {2, Fill(kWidth, 1, 0)}});
    top.info.push_back(Block("lfx2", EffectsBlock([](DescriptorWriter& root) {
                                 HardShadow(180, 2, false)(root);
                                 RedOverlay(root);
                             })));
    ASSERT_EQ(Render(RowDocument(kWidth, {RowLayer(0, kWidth, 200), top})), kKroOk);
    EXPECT_EQ(At(702), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(At(704)[0], 100);
    EXPECT_EQ(At(705)[0], 100);
    for (const std::size_t x : {0u, 699u, 706u, 1100u, 1299u}) EXPECT_EQ(At(x), (Pixel{200, 200, 200, 255})) << x;
    EXPECT_EQ(report.skippedFeatures, 0u);
}

TEST_F(RenderDocumentEffectsTest, DropShadowFallsAwayFromTheLightAndTheGlobalAngleIsTheDocuments) {
    // Light from 180 degrees (the left): the shadow moves right by the distance.
    Layer top = RowLayer(2, 4, 0);
    top.info.push_back(Block("lfx2", EffectsBlock(HardShadow(180, 2, false))));
    ASSERT_EQ(Render(RowDocument(8, {RowLayer(0, 8, 200), top})), kKroOk);
    EXPECT_EQ(At(4)[0], 100);
    EXPECT_EQ(At(5)[0], 100);
    EXPECT_EQ(At(6)[0], 200);
    EXPECT_EQ(At(1)[0], 200);
    // The same from the document's global light (resource 1037).
    Layer global = RowLayer(2, 4, 0);
    global.info.push_back(Block("lfx2", EffectsBlock(HardShadow(0, 2, true))));
    Resource angle;
    angle.id = 1037;
    angle.data = {0, 0, 0, 180};
    ASSERT_EQ(Render(RowDocument(8, {RowLayer(0, 8, 200), global}, {angle})), kKroOk);
    EXPECT_EQ(doc->file.globalLightAngle, 180);
    EXPECT_EQ(At(5)[0], 100);
    EXPECT_EQ(At(1)[0], 200);
}

// An inner smooth bevel of size 2 lit by the global light.
void GlobalLitBevel(DescriptorWriter& root) {
    root.Object("ebbl", "ebbl", [](DescriptorWriter& s) {
        s.Bool("enab", true);
        s.Enum("bvlS", "BESl", "InrB");
        s.Enum("bvlT", "bvlT", "SfBL");
        s.Bool("uglg", true);
        s.UnitFloat("blur", "#Pxl", 2);
    });
}

TEST_F(RenderDocumentEffectsTest, BevelIsLitByTheDocumentsGlobalAngleAndAltitude) {
    Resource angle;
    angle.id = 1037;
    angle.data = {0, 0, 0, 180};  // from the left
    Resource altitude;
    altitude.id = 1049;
    altitude.data = {0, 0, 0, 90};
    Layer top = RowLayer(2, 6, 100);
    top.info.push_back(Block("lfx2", EffectsBlock(GlobalLitBevel)));
    // Altitude 30 (the default): the edge facing the light brightens, the other darkens.
    ASSERT_EQ(Render(RowDocument(8, {RowLayer(0, 8, 200), top}, {angle})), kKroOk);
    EXPECT_GT(At(2)[0], 100);
    EXPECT_LT(At(5)[0], 100);
    EXPECT_EQ(report.skippedFeatures, 0u);
    // Straight above: no slope faces it more than the flat surface, both edges darken alike.
    ASSERT_EQ(Render(RowDocument(8, {RowLayer(0, 8, 200), top}, {angle, altitude})), kKroOk);
    EXPECT_EQ(doc->file.globalLightAltitude, 90);
    EXPECT_LT(At(2)[0], 100);
    EXPECT_EQ(At(2)[0], At(5)[0]);
}

TEST_F(RenderDocumentEffectsTest, EffectsFollowTheMaskedShapeAndClippedLayersShadowsAreReported) {
    Layer top = RowLayer(2, 6, 0);
    top.mask = Mask(0, 2, 1, 6, 0, 0);
    top.channels.push_back(Channel(-2, FromFunction(4, 1, 8, [](std::int32_t x, std::int32_t) {
                                       return x < 2 ? 255 : 0;
                                   })));
    top.info.push_back(Block("lfx2", EffectsBlock(HardShadow(180, 2, false))));
    ASSERT_EQ(Render(RowDocument(10, {RowLayer(0, 10, 200), top})), kKroOk);
    EXPECT_EQ(At(3)[0], 0);
    EXPECT_EQ(At(4)[0], 100);  // the shadow of the masked shape (columns 2 and 3), moved by 2
    EXPECT_EQ(At(5)[0], 100);
    EXPECT_EQ(At(6)[0], 200);
    EXPECT_EQ(report.skippedFeatures, 0u);
    // A clipped layer's shadow would be cut to the base: not drawn, reported.
    Layer clipped = RowLayer(2, 4, 0);
    clipped.clipping = 1;
    clipped.info.push_back(Block("lfx2", EffectsBlock(HardShadow(180, 2, false))));
    ASSERT_EQ(Render(RowDocument(8, {RowLayer(0, 8, 200), clipped})), kKroOk);
    EXPECT_EQ(At(4)[0], 200);
    EXPECT_EQ(report.skippedFeatures, std::uint32_t(kRenderSkip_Effects));
}

TEST_F(RenderDocumentEffectsTest, ClippingBasesOverlayCoversItsClippedLayers) {
    // Clipped layers blended as a group (the default) are part of the base's
    // content: its overlay, at 50%, goes over them too.
    Layer base = RowLayer(0, 4, 100);
    base.info.push_back(Block("lfx2", EffectsBlock([](DescriptorWriter& root) { RedOverlayAt(root, 50); })));
    Layer clipped = RowLayer(1, 3, 0);
    clipped.clipping = 1;
    ASSERT_EQ(Render(RowDocument(4, {base, clipped})), kKroOk);
    const Pixel overBase = At(0), overClipped = At(1);
    EXPECT_NEAR(overBase[0], 178, 1);  // (100 + 255) / 2
    EXPECT_NEAR(overBase[1], 50, 1);
    EXPECT_NEAR(overClipped[0], 128, 1);  // (0 + 255) / 2
    EXPECT_EQ(overClipped[1], 0);
    EXPECT_EQ(overClipped[3], 255);
    EXPECT_EQ(report.skippedFeatures, 0u);
}

TEST_F(RenderDocumentEffectsTest, ClippingBasesOverlayIsLaidOutOverItsWholeRectangle) {
    // A base reaching past both sides of the canvas (its mask too), with a
    // black-to-clear overlay aligned with it, and a clipped layer of its own
    // colour: the ramp spans the base's rectangle, as it does without the
    // clipped layer.
    const auto base = [] {
        Layer layer = RowLayer(-4, 8, 255);
        layer.mask = Mask(0, -4, 1, 8, 0, 0);
        layer.channels.push_back(Channel(-2, Fill(12, 1, 255)));
        layer.info.push_back(Block("lfx2", EffectsBlock([](DescriptorWriter& root) {
                                       root.Object("GrFl", "GrFl", [](DescriptorWriter& s) {
                                           s.Bool("enab", true);
                                           s.Enum("Md  ", "BlnM", "Nrml");
                                           s.UnitFloat("Opct", "#Prc", 100);
                                           WriteGradient(s, {0, 0, 0}, {0, 0, 0}, 0);
                                           s.UnitFloat("Angl", "#Ang", 0);
                                           s.Enum("Type", "GrdT", "Lnr ");
                                           s.Bool("Algn", true);
                                           s.UnitFloat("Scl ", "#Prc", 100);
                                       });
                                   })));
        return layer;
    };
    ASSERT_EQ(Render(RowDocument(4, {base()})), kKroOk);
    const std::vector<std::uint8_t> alone = out.bytes;
    ASSERT_EQ(alone.size(), 16u);
    EXPECT_LT(alone[0], alone[12]);  // darker towards the ramp's opaque end
    Layer clipped = RowLayer(0, 4, 255);
    clipped.clipping = 1;
    ASSERT_EQ(Render(RowDocument(4, {base(), clipped})), kKroOk);
    EXPECT_EQ(out.bytes, alone);
}

TEST_F(RenderDocumentEffectsTest, AStyleWithAnEffectNotDrawnIsReportedAndTheRestDrawn) {
    Layer top = RowLayer(1, 3, 100);
    top.info.push_back(Block("lfx2", EffectsBlock([](DescriptorWriter& root) {
                                 RedOverlay(root);
                                 root.Object("ebbl", "ebbl", [](DescriptorWriter& s) {
                                     s.Bool("enab", true);
                                     s.Enum("bvlS", "BESl", "PlEb");
                                 });
                             })));
    ASSERT_EQ(Render(RowDocument(4, {RowLayer(0, 4, 200), top})), kKroOk);
    EXPECT_EQ(At(1), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(report.skippedFeatures, std::uint32_t(kRenderSkip_Effects));
    EXPECT_EQ(report.firstSkipped, 1);
    // A damaged style: the layer drawn as stored, the effects reported.
    Layer damaged = RowLayer(1, 3, 100);
    Bytes block = EffectsBlock(RedOverlay);
    block.resize(block.size() - 5);
    damaged.info.push_back(Block("lfx2", block));
    ASSERT_EQ(Render(RowDocument(4, {RowLayer(0, 4, 200), damaged})), kKroOk);
    EXPECT_EQ(At(1), (Pixel{100, 100, 100, 255}));
    EXPECT_EQ(report.skippedFeatures, std::uint32_t(kRenderSkip_Effects));
}

// A solid colour fill layer that stores no pixels (an empty rectangle), shaped
// by a vector mask stored only as its path: x 1.5 to 3 of the 4-pixel row.
Layer RedFillInPath(bool inverted) {
    Layer fill = MakeLayer(0, 0, 0, 0, {{-1, Plane{}}, {0, Plane{}}, {1, Plane{}}, {2, Plane{}}});
    DescriptorWriter colour("null");
    WriteRgb(colour, 255, 0, 0);
    fill.info.push_back(Block("SoCo", colour.Versioned()));
    VectorPathBytes path(4, 1, inverted ? 1 : 0);
    path.Subpath({Corner(1.5, -1), Corner(3, -1), Corner(3, 2), Corner(1.5, 2)});
    fill.info.push_back(Block("vmsk", path.bytes));
    return fill;
}

TEST_F(RenderDocumentEffectsTest, FillLayerWithoutPixelsIsDrawnWithinItsVectorPath) {
    ASSERT_EQ(Render(RowDocument(4, {RowLayer(0, 4, 200), RedFillInPath(false)})), kKroOk);
    EXPECT_EQ(At(0), (Pixel{200, 200, 200, 255}));
    const Pixel half = At(1);  // half covered: halfway from the ground to red
    EXPECT_NEAR(half[0], 228, 1);
    EXPECT_NEAR(half[1], 100, 1);
    EXPECT_EQ(At(2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(At(3), (Pixel{200, 200, 200, 255}));
    EXPECT_EQ(report.skippedLayers, 0);
}

TEST_F(RenderDocumentEffectsTest, InvertedVectorPathKeepsTheFillOutsideIt) {
    ASSERT_EQ(Render(RowDocument(4, {RowLayer(0, 4, 200), RedFillInPath(true)})), kKroOk);
    EXPECT_EQ(At(0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(At(2), (Pixel{200, 200, 200, 255}));
    EXPECT_EQ(At(3), (Pixel{255, 0, 0, 255}));
}

// The red fill of RedFillInPath as a shape stores it: the fill key, then
// the description as the fill block holds it.
Bytes ShapeFill() {
    DescriptorWriter colour("null");
    WriteRgb(colour, 255, 0, 0);
    Bytes bytes = {'S', 'o', 'C', 'o'};
    const Bytes description = colour.Versioned();
    bytes.insert(bytes.end(), description.begin(), description.end());
    return bytes;
}

// A record whose flags mark its stored pixels as no part of the picture,
// cut by a vector mask weakened to density 153 (60%): the fill is drawn from
// its description over the whole row, the mask's coverage weakened, whether
// the mask is stored as pixels or only as its path. The stored pixels (blue,
// opaque, over columns 2 and 3 only) would show through if they were used.
TEST_F(RenderDocumentEffectsTest, FillWhosePixelsAreNotThePictureIsDrawnFromItsDescription) {
    for (const bool maskPixels : {true, false}) {
        Layer fill = RedFillInPath(false);
        fill.left = 2;
        fill.right = 4;
        fill.bottom = 1;
        fill.channels = {Channel(-1, Fill(2, 1, 255)), Channel(0, Fill(2, 1, 0)), Channel(1, Fill(2, 1, 0)),
                         Channel(2, Fill(2, 1, 255))};
        fill.flags = 0x18;  // bit 3: bit 4 is meant; bit 4: the pixels are irrelevant
        fill.mask = Mask(0, 0, 1, 4, 0, 0x18);  // rendered from the vector mask, parameters follow
        fill.mask->afterFlags = {0x04, 153};
        if (maskPixels)
            fill.channels.push_back(Channel(-2, FromFunction(4, 1, 8, [](std::int32_t x, std::int32_t) {
                                                     return std::uint8_t(x == 1 ? 128 : x == 2 ? 255 : 0);
                                                 })));
        ASSERT_EQ(Render(RowDocument(4, {RowLayer(0, 4, 200), fill})), kKroOk);
        const double outside = 1.0 - 153 / 255.0;  // coverage 0 at density d covers 1 - d
        const auto level = [](double a, double over, double under) { return int(std::lround(a * over + (1 - a) * under)); };
        for (const std::size_t x : {std::size_t{0}, std::size_t{3}}) {
            EXPECT_NEAR(At(x)[0], level(outside, 255, 200), 1) << maskPixels << " " << x;
            EXPECT_NEAR(At(x)[1], level(outside, 0, 200), 1) << maskPixels << " " << x;
            EXPECT_NEAR(At(x)[2], level(outside, 0, 200), 1) << maskPixels << " " << x;
        }
        EXPECT_EQ(At(2), (Pixel{255, 0, 0, 255})) << maskPixels;
        EXPECT_EQ(report.skippedLayers, 0) << maskPixels;

        // A description that does not read: the stored pixels are drawn instead.
        fill.info[0] = Block("SoCo", {0, 0, 0, 16, 0, 0});
        ASSERT_EQ(Render(RowDocument(4, {RowLayer(0, 4, 200), fill})), kKroOk);
        EXPECT_EQ(At(0), (Pixel{200, 200, 200, 255})) << maskPixels;
        EXPECT_EQ(At(2), (Pixel{0, 0, 255, 255})) << maskPixels;
    }
}

// A shape whose record's rectangle is damaged (top far below bottom): its
// stored pixels cannot be placed, so it is drawn from its description (the
// shape's 'vscg' fill) within its path, and its stroke, which only its pixels
// held, is reported as not drawn.
TEST_F(RenderDocumentEffectsTest, ShapeWithADamagedRectangleIsDrawnFromItsDescription) {
    Layer shape = RedFillInPath(false);
    shape.top = 1493172223;
    shape.bottom = 1;
    shape.info[0] = Block("vscg", ShapeFill());
    ASSERT_EQ(Render(RowDocument(4, {RowLayer(0, 4, 200), shape})), kKroOk);
    EXPECT_EQ(At(0), (Pixel{200, 200, 200, 255}));
    EXPECT_NEAR(At(1)[1], 100, 1);  // half covered
    EXPECT_EQ(At(2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(report.skippedLayers, 0);

    shape.info.push_back(Block("vstk", Bytes(16, 0)));
    ASSERT_EQ(Render(RowDocument(4, {RowLayer(0, 4, 200), shape})), kKroOk);
    EXPECT_EQ(At(2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(report.skippedLayers, 1);
    EXPECT_EQ(report.skippedFeatures, std::uint32_t(kRenderSkip_NoPixels));
}

TEST_F(RenderDocumentEffectsTest, DamagedFillDescriptionLeavesTheLayerOutReported) {
    Layer fill = RedFillInPath(false);
    fill.info[0] = Block("SoCo", {0, 0, 0, 16, 0, 0});
    ASSERT_EQ(Render(RowDocument(4, {RowLayer(0, 4, 200), fill})), kKroOk);
    EXPECT_EQ(At(2), (Pixel{200, 200, 200, 255}));
    EXPECT_EQ(report.skippedFeatures, std::uint32_t(kRenderSkip_FillWithoutPixels));
}

TEST_F(RenderDocumentEffectsTest, DamagedVectorPathLeavesTheFillOutReported) {
    Layer fill = RedFillInPath(false);
    fill.info[1].data.resize(8 + 4 * 26);  // the length record promises four knots, one follows
    ASSERT_EQ(Render(RowDocument(4, {RowLayer(0, 4, 200), fill})), kKroOk);
    EXPECT_EQ(At(0), (Pixel{200, 200, 200, 255}));
    EXPECT_EQ(At(2), (Pixel{200, 200, 200, 255}));
    EXPECT_EQ(report.skippedLayers, 1);
    EXPECT_EQ(report.skippedFeatures, std::uint32_t(kRenderSkip_Undecodable));
}

TEST_F(RenderDocumentEffectsTest, PatternFillTilesThePatternFromTheDocumentOriginWithItsPhase) {
    ASSERT_EQ(Render(PatternFillDocument(ChecksPattern())), kKroOk);
    // Pixel (x, y) shows the tile's ((x - 1) mod 2, y mod 2).
    const auto at = [&](std::size_t x, std::size_t y) { return At(5 * y + x); };
    EXPECT_EQ(at(0, 0), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(1, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(1, 1), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(2, 1), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(at(4, 4), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(report.skippedLayers, 0);
}

TEST_F(RenderDocumentEffectsTest, DamagedPatternBlockLeavesThePatternFillOutReported) {
    Bytes patterns = ChecksPattern();
    patterns.resize(patterns.size() - 6);  // the last channel's rows cut short
    ASSERT_EQ(Render(PatternFillDocument(patterns)), kKroOk);
    EXPECT_EQ(At(0), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(report.skippedFeatures, std::uint32_t(kRenderSkip_FillWithoutPixels));
}

// Linked with the layer: from its reference point ('fxrp') where it stores
// one, else from its corner.
TEST_F(RenderDocumentEffectsTest, LinkedPatternOverlayTilesFromTheLayersReferencePoint) {
    const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255};
    for (const bool reference : {false, true}) {
        SCOPED_TRACE(reference);
        Document file = RowDocument(4, {RowLayer(0, 4, 200)});
        Layer top = RowLayer(1, 4, 100);
        top.info.push_back(Block("lfx2", EffectsBlock([](DescriptorWriter& root) {
                                     root.Object("patternFill", "patternFill", [](DescriptorWriter& s) {
                                         s.Bool("enab", true);
                                         s.Enum("Md  ", "BlnM", "Nrml");
                                         s.UnitFloat("Opct", "#Prc", 100);
                                         ChecksPlacement(s, 0, 0, true);
                                     });
                                 })));
        // The doubles 2.0 and 0.0.
        if (reference) top.info.push_back(Block("fxrp", {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        file.layers.layers.push_back(top);
        file.layers.globalInfo.push_back(Block("Patt", ChecksPattern()));
        ASSERT_EQ(Render(file), kKroOk);
        EXPECT_EQ(At(0), (Pixel{200, 200, 200, 255}));
        EXPECT_EQ(At(1), reference ? green : red);  // the tile's first column at x 2, or at the layer's edge
        EXPECT_EQ(At(2), reference ? red : green);
        EXPECT_EQ(At(3), reference ? green : red);
        EXPECT_EQ(report.skippedFeatures, 0u);
    }
}

}  // namespace
