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
#include "tests/support/PsdBuilder.h"
#include "tests/support/VectorPathBytes.h"
#include "tests/unit/ParseHarness.h"

namespace {

using namespace psdtest;
using Pixel = std::array<std::uint8_t, 4>;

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

void RedOverlay(DescriptorWriter& root) {
    root.Object("SoFi", "SoFi", [](DescriptorWriter& s) {
        s.Bool("enab", true);
        s.Enum("Md  ", "BlnM", "Nrml");
        s.UnitFloat("Opct", "#Prc", 100);
        WriteRgb(s, 255, 0, 0);
    });
}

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

class Collector final : public RenderedRows {
public:
    KroResult PutRows(std::int32_t, std::int32_t rowCount, const std::uint8_t* rows, std::size_t rowBytes) override {
        bytes.insert(bytes.end(), rows, rows + std::size_t(rowCount) * rowBytes);
        return kKroOk;
    }
    std::vector<std::uint8_t> bytes;
};

// The parse fixture's document and stream, the document read as a later one.
class RenderDocumentEffectsTest : public parsetest::ParseTest {
protected:
    void SetUp() override {
        doc = std::make_unique<CPS30Document>(kPSDDialect);
        ParseTest::SetUp();
    }
    KroResult Render(const Document& file) {
        UseBytes(file.Build());
        const KroResult parsed = doc->ParseDocument(stream);
        if (parsed != kKroOk) return parsed;
        out = Collector{};
        report = RenderReport{};
        return RenderComposite(*doc, stream, RenderOptions{}, out, &report);
    }
    Pixel At(std::size_t x) const {
        return Pixel{out.bytes[4 * x], out.bytes[4 * x + 1], out.bytes[4 * x + 2], out.bytes[4 * x + 3]};
    }

    Collector out;
    RenderReport report;
};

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

TEST_F(RenderDocumentEffectsTest, AStyleWithAnEffectNotDrawnIsReportedAndTheRestDrawn) {
    Layer top = RowLayer(1, 3, 100);
    top.info.push_back(Block("lfx2", EffectsBlock([](DescriptorWriter& root) {
                                 RedOverlay(root);
                                 root.Object("ebbl", "ebbl", [](DescriptorWriter& s) { s.Bool("enab", true); });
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

}  // namespace
