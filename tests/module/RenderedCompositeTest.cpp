// The composite rendered from the layers, through the loaded module as a host
// sees it: PSDAgent delivers it in place of a placeholder composite (the
// version info says the file holds no real merged data), offered RGBA first
// and flattened over white when chosen without alpha; PS30Agent delivers what
// the file stores. Either renders on request through the reader's rendering
// interface, with layers hidden, reporting what it drew.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/KroCompositeRendering.h"
#include "host/KroReaderDiagnostics.h"
#include "hostkit/Environment.h"
#include "hostkit/Import.h"
#include "hostkit/UndrawnNames.h"
#include "tests/module/LoadedModule.h"
#include "tests/support/EffectFixtures.h"
#include "tests/support/PsdBuilder.h"

namespace {

using psdtest::Bytes;
using psdtest::Coding;

// Two pixels stored white; one layer over both: opaque red, then blue at
// alpha 128. mark: the version info's hasRealMergedData, or no version info.
Bytes TwoPixelDocument(std::optional<bool> realMergedData, std::uint16_t mode = psdtest::kRGB, int bits = 8) {
    const std::uint16_t white = bits == 16 ? 65535 : 255;
    const std::uint16_t full = white;
    const std::uint16_t half = bits == 16 ? 0x8080 : 128;
    const bool gray = mode == psdtest::kGrayscale;
    std::vector<psdtest::Plane> stored(gray ? 1 : 3, psdtest::Fill(2, 1, white, bits));
    psdtest::Document doc = psdtest::CompositeDocument(mode, stored);
    if (realMergedData) doc.resources = {psdtest::VersionInfoResource(*realMergedData)};
    const auto pixels = [&](std::uint16_t first, std::uint16_t second) {
        return psdtest::FromFunction(2, 1, bits, [=](std::int32_t x, std::int32_t) { return x == 0 ? first : second; });
    };
    std::vector<std::pair<std::int16_t, psdtest::Plane>> channels = {{psdtest::kTransparencyId, pixels(full, half)}};
    if (gray) {
        channels.push_back({0, pixels(full, 0)});
    } else {
        channels.push_back({0, pixels(full, 0)});
        channels.push_back({1, pixels(0, 0)});
        channels.push_back({2, pixels(0, full)});
    }
    psdtest::Layer layer = psdtest::MakeLayer(0, 0, 1, 2, channels, Coding::Raw);
    if (bits == 16) {
        doc.layers.globalInfo = {psdtest::LayersBlock("Lr16", {layer})};
    } else {
        doc.layers.layers = {layer};
    }
    return doc.Build();
}

hostkit::ImportOptions CompositeOnly(hostkit::ChoicePolicy policy = hostkit::ChoicePolicy::Auto, std::int32_t type = 0) {
    hostkit::ImportOptions options;
    options.probe = false;
    options.allLayers = false;
    options.policy = policy;
    options.givenType = type;
    options.diagnose = true;
    return options;
}

// The one image of a composite-only import.
hostkit::ImportedImage Composite(const hostkit::ImportResult& result) {
    EXPECT_EQ(result.attachResult, kKroOk);
    EXPECT_EQ(result.images.size(), 1u);
    return result.images.empty() ? hostkit::ImportedImage{} : result.images.front();
}

class RenderedComposite : public moduletest::ModuleEnvironmentTest {
protected:
    bool Renders() const { return Subject().readsLaterDocuments; }
    hostkit::ImportResult Import(const Bytes& file, const hostkit::ImportOptions& options) {
        return hostkit::ImportBytes(*environment, file, options);
    }
};

const Bytes kWhiteRgb = {255, 255, 255, 255, 255, 255};
const Bytes kRenderedRgba = {255, 0, 0, 255, 0, 0, 255, 128};
// Blue at 128 over white: (255 x 127 + 127) / 255 in red and green.
const Bytes kRenderedOverWhite = {255, 0, 0, 127, 127, 255};

TEST_F(RenderedComposite, APlaceholderIsRenderedByTheLaterModuleOnly) {
    const Bytes file = TwoPixelDocument(false);
    const hostkit::ImportResult result = Import(file, CompositeOnly());
    const hostkit::ImportedImage image = Composite(result);
    ASSERT_EQ(image.result, kKroOk);
    ASSERT_TRUE(image.format && image.renderReport);
    // The mark is the later rules': the 3.0 parse reads no version info.
    EXPECT_EQ((result.diagnostics->traits.features & kKroFeature_PlaceholderComposite) != 0, Renders());
    if (!Renders()) {
        EXPECT_EQ(image.candidates, (std::vector<std::int32_t>{kPixelType_RGB24}));
        EXPECT_EQ(image.rows, kWhiteRgb);
        EXPECT_EQ(image.renderReport->rendered, 0);
        return;
    }
    EXPECT_EQ(image.candidates, (std::vector<std::int32_t>{kPixelType_RGBA32, kPixelType_RGB24}));
    EXPECT_EQ(image.beginFormat->pixelType, kPixelType_RGBA32);
    EXPECT_EQ(image.format->componentsPerPixel, 4);
    EXPECT_EQ(image.format->rowBytes, 8);
    EXPECT_EQ(image.rows, kRenderedRgba);
    EXPECT_EQ(image.renderReport->rendered, 1);
    EXPECT_EQ(image.renderReport->skippedLayers, 0);

    const hostkit::ImportResult flat = Import(file, CompositeOnly(hostkit::ChoicePolicy::Given, kPixelType_RGB24));
    ASSERT_EQ(Composite(flat).result, kKroOk);
    EXPECT_EQ(Composite(flat).format->componentsPerPixel, 3);
    EXPECT_EQ(Composite(flat).rows, kRenderedOverWhite);
}

// A real composite, no version info, or no layers: the stored composite, as before.
TEST_F(RenderedComposite, EveryOtherCompositeIsTheStoredOne) {
    psdtest::Document noLayers = psdtest::CompositeDocument(psdtest::kRGB, {psdtest::Fill(2, 1, 255), psdtest::Fill(2, 1, 255),
                                                                            psdtest::Fill(2, 1, 255)});
    noLayers.resources = {psdtest::VersionInfoResource(false)};
    for (const Bytes& file : {TwoPixelDocument(true), TwoPixelDocument(std::nullopt), noLayers.Build()}) {
        const hostkit::ImportedImage image = Composite(Import(file, CompositeOnly()));
        EXPECT_EQ(image.candidates, (std::vector<std::int32_t>{kPixelType_RGB24}));
        EXPECT_EQ(image.rows, kWhiteRgb);
        ASSERT_TRUE(image.renderReport);
        EXPECT_EQ(image.renderReport->rendered, 0);
    }
}

// The offer by colour mode and depth: RGBA first (type 6 with four 16-bit
// components for 16-bit documents), then the stored composite's types.
TEST_F(RenderedComposite, OffersByModeAndDepth) {
    if (!Renders()) GTEST_SKIP() << "the 3.0 module delivers the stored composite";
    struct Case {
        std::uint16_t mode;
        int bits;
        std::vector<std::int32_t> candidates;
        std::int16_t bitsPerComponent;
    };
    const Case cases[] = {
        {psdtest::kRGB, 8, {kPixelType_RGBA32, kPixelType_RGB24}, 8},
        {psdtest::kGrayscale, 8, {kPixelType_RGBA32, kPixelType_Indexed8, kPixelType_RGB24}, 8},
        {psdtest::kRGB, 16, {kPixelType_RGB48, kPixelType_RGB24}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.bits << " bits");
        const hostkit::ImportedImage image = Composite(Import(TwoPixelDocument(false, c.mode, c.bits), CompositeOnly()));
        ASSERT_EQ(image.result, kKroOk);
        EXPECT_EQ(image.candidates, c.candidates);
        EXPECT_EQ(image.format->componentsPerPixel, 4);
        EXPECT_EQ(image.format->bitsPerComponent, c.bitsPerComponent);
        // The first pixel opaque, the second at half: the alpha's (high) byte of every case.
        const std::size_t sample = static_cast<std::size_t>(c.bitsPerComponent / 8);
        ASSERT_EQ(image.rows.size(), 8 * sample);
        EXPECT_EQ(image.rows[3 * sample + sample - 1], 255);
        EXPECT_EQ(image.rows[7 * sample + sample - 1], 128);
    }
    // Gray through its ramp: the level flattened over white.
    const hostkit::ImportedImage gray = Composite(Import(TwoPixelDocument(false, psdtest::kGrayscale),
                                                         CompositeOnly(hostkit::ChoicePolicy::Given, kPixelType_Indexed8)));
    ASSERT_EQ(gray.result, kKroOk);
    EXPECT_EQ(gray.format->paletteCount, 256);
    EXPECT_EQ(gray.rows, (Bytes{255, 127}));
}

// On request, with the real composite stored too, and with the layer hidden:
// rendered by either module, the layer then left out entirely.
TEST_F(RenderedComposite, RenderingOnRequestHidesLayers) {
    const Bytes file = TwoPixelDocument(true);
    hostkit::ImportOptions options = CompositeOnly();
    options.render = true;
    const hostkit::ImportedImage shown = Composite(Import(file, options));
    ASSERT_EQ(shown.result, kKroOk);
    EXPECT_EQ(shown.candidates, (std::vector<std::int32_t>{kPixelType_RGBA32, kPixelType_RGB24}));
    EXPECT_EQ(shown.rows, kRenderedRgba);
    EXPECT_EQ(shown.renderReport->rendered, 1);

    options.hiddenLayers = {1};
    const hostkit::ImportedImage hidden = Composite(Import(file, options));
    ASSERT_EQ(hidden.result, kKroOk);
    ASSERT_EQ(hidden.rows.size(), 8u);
    EXPECT_EQ(hidden.rows[3], 0);
    EXPECT_EQ(hidden.rows[7], 0);
}

// What the renderer cannot draw comes by name: the style's parts and the
// adjustments with why; a transfer that renders nothing names nothing.
TEST_F(RenderedComposite, WhatIsNotDrawnIsNamed) {
    hostkit::ImportOptions options = CompositeOnly();
    options.render = true;
    // Two adjustment layers alike: each counted, named once.
    const hostkit::ImportedImage rendered = Composite(Import(psdtest::UndrawnRenderingDocument(true, 2), options));
    ASSERT_EQ(rendered.result, kKroOk);
    ASSERT_TRUE(rendered.renderReport);
    EXPECT_EQ(rendered.renderReport->skippedFeatures, std::uint32_t{kKroRenderSkip_Adjustment | kKroRenderSkip_Effects});
    EXPECT_EQ(rendered.renderReport->skippedLayers, 3);
    const hostkit::UndrawnNames& names = rendered.undrawnNames;
    EXPECT_EQ(names.effects, (std::vector<std::string>{"emboss"}));
    ASSERT_EQ(names.adjustments.size(), 1u);
    if (Renders()) {
        EXPECT_EQ(names.adjustments[0].name, "Brightness/Contrast");
        EXPECT_EQ(names.adjustments[0].why, "the current (not legacy) algorithm is not drawn");
    } else {  // the 3.0 rules read no additional layer information, the adjustment's settings among it
        EXPECT_EQ(names.adjustments[0].name, "an adjustment of a kind it does not read");
        EXPECT_EQ(names.adjustments[0].why, "");
    }
    EXPECT_EQ(names.omitted, 0);

    // The stored composite: nothing rendered, nothing named.
    const hostkit::ImportedImage stored = Composite(Import(psdtest::UndrawnRenderingDocument(true), CompositeOnly()));
    ASSERT_EQ(stored.result, kKroOk);
    EXPECT_EQ(stored.renderReport->rendered, 0);
    EXPECT_TRUE(stored.undrawnNames.Empty());
}

// Names the record has no room for are counted, never cut or run past its end.
TEST(UndrawnNames, ListsAreReadWithinTheRecord) {
    KroRenderNames record{};
    std::memset(record.effects, 'x', sizeof(record.effects));  // no terminator at all
    std::strcpy(record.adjustments, "Exposure\tnot drawn in CMYK\nInvert\n\nCurves");
    record.omitted = 3;
    const hostkit::UndrawnNames names = hostkit::ReadUndrawnNames(record);
    ASSERT_EQ(names.effects.size(), 1u);
    EXPECT_EQ(names.effects[0].size(), sizeof(record.effects));
    ASSERT_EQ(names.adjustments.size(), 3u);
    EXPECT_EQ(names.adjustments[0].name, "Exposure");
    EXPECT_EQ(names.adjustments[0].why, "not drawn in CMYK");
    EXPECT_EQ(names.adjustments[1].name, "Invert");
    EXPECT_EQ(names.adjustments[1].why, "");
    EXPECT_EQ(names.adjustments[2].name, "Curves");
    EXPECT_EQ(names.omitted, 3);
}

// The interface is the reader's own: reached by its identifier, answering
// QueryInterface as the reader does, counted with it; its arguments checked.
TEST_F(RenderedComposite, TheInterfaceIsAPartOfTheReader) {
    KroPtr<IKroReader> reader;
    ASSERT_EQ(module->CreateInterface(environment->classObject(), IID_IKroReader, reader.OutVoid()), kKroOk);
    KroPtr<IKroCompositeRendering> rendering;
    ASSERT_EQ(reader->QueryInterface(IID_IKroCompositeRendering, rendering.OutVoid()), kKroOk);
    // The reader's other part reaches the same interface, and this one it.
    KroPtr<IKroReaderDiagnostics> diagnostics;
    ASSERT_EQ(rendering->QueryInterface(IID_IKroReaderDiagnostics, diagnostics.OutVoid()), kKroOk);
    KroPtr<IKroCompositeRendering> again;
    ASSERT_EQ(diagnostics->QueryInterface(IID_IKroCompositeRendering, again.OutVoid()), kKroOk);
    EXPECT_EQ(again.Get(), rendering.Get());
    KroRenderReport report{};
    report.rendered = 7;
    EXPECT_EQ(rendering->GetRenderReport(&report), kKroOk);
    EXPECT_EQ(report.rendered, 0);
    EXPECT_EQ(rendering->GetRenderReport(nullptr), kKroErr_BadArgument);
    KroRenderNames names{};
    names.rendered = 7;
    EXPECT_EQ(rendering->GetUndrawnNames(&names), kKroOk);
    EXPECT_EQ(names.rendered, 0);
    EXPECT_EQ(names.effects[0], '\0');
    EXPECT_EQ(rendering->GetUndrawnNames(nullptr), kKroErr_BadArgument);
    hostkit::RecordingReceptor receptor;
    // No document attached, a foreign receptor kind, a negative count: refused.
    EXPECT_NE(rendering->TransferRendered(&receptor, IID_IKroPixelReceptor, nullptr, 0, &report), kKroOk);
    EXPECT_EQ(rendering->TransferRendered(&receptor, IID_IKroReader, nullptr, 0, &report), kKroErr_BadArgument);
    EXPECT_EQ(rendering->TransferRendered(nullptr, IID_IKroPixelReceptor, nullptr, 0, nullptr), kKroErr_BadArgument);
    const std::uint8_t hidden = 1;
    EXPECT_EQ(rendering->TransferRendered(&receptor, IID_IKroPixelReceptor, &hidden, -1, nullptr), kKroErr_BadArgument);
    EXPECT_EQ(receptor.CallTrace(), "");
}

}  // namespace
