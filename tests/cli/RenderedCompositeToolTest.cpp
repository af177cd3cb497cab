// The tool and the composite rendered from the layers: export writes it in
// place of a placeholder, and on request (--render) without the layers --hide
// names; info and probe say when the file stores only a placeholder, and what
// the renderer skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/cli/PngReader.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/EffectFixtures.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::Contains;
using clitest::RunTool;
using clitest::ScratchFolder;

// 2 x 1 pixels stored white (a placeholder, or a real composite), under two
// layers: "Base", opaque red over both pixels, and "Top", opaque blue over
// the second (of blend mode topMode).
std::vector<std::uint8_t> TwoLayers(bool realMergedData, const char* topMode = "norm") {
    // Stored white differs from the layers' red and blue at both pixels, so a test can tell from
    // the colour whether the composite was stored or rendered.
    psdtest::Document doc = psdtest::CompositeDocument(
        psdtest::kRGB, {psdtest::Fill(2, 1, 255), psdtest::Fill(2, 1, 255), psdtest::Fill(2, 1, 255)});
    // This flag in the version info is what marks the stored composite as real or as a
    // placeholder; the pixels are the same in both cases.
    doc.resources = {psdtest::VersionInfoResource(realMergedData)};
    // The bounds are top, left, bottom, right, so 0, 0, 1, 2 is one row of two pixels. Channels 0
    // to 2 are red, green and blue; no transparency channel is given, so the layer is opaque
    // within its bounds.
    psdtest::Layer base = psdtest::MakeLayer(0, 0, 1, 2, {{0, psdtest::Fill(2, 1, 255)}, {1, psdtest::Fill(2, 1, 0)},
                                                          {2, psdtest::Fill(2, 1, 0)}});
    base.name = "Base";
    psdtest::Layer top = psdtest::MakeLayer(0, 1, 1, 2, {{0, psdtest::Fill(1, 1, 0)}, {1, psdtest::Fill(1, 1, 0)},
                                                         {2, psdtest::Fill(1, 1, 255)}});
    top.name = "Top";
    // A blend key is four characters without a terminator, so topMode must have at least four.
    std::copy(topMode, topMode + 4, top.blendKey.begin());
    // Layers are listed from the bottom up: Base is index 0 and Top is index 1, the numbers --hide
    // and the reports use.
    doc.layers.layers = {base, top};
    return doc.Build();
}

// Reads row 0. Channels the image lacks stay 0, so a three-channel image yields alpha 0 and cannot
// equal the opaque colours below.
std::array<std::uint32_t, 4> Pixel(const clitest::DecodedPng& png, std::uint32_t x) {
    std::array<std::uint32_t, 4> pixel{};
    for (std::uint32_t c = 0; c < png.Channels() && c < 4; ++c) pixel[c] = png.Sample(x, 0, c);
    return pixel;
}

constexpr std::array<std::uint32_t, 4> kRed{255, 0, 0, 255};
constexpr std::array<std::uint32_t, 4> kBlue{0, 0, 255, 255};

// Builds the arguments of an export that writes the composite and no layers, with the extra
// options at the end.
std::vector<std::string> Export(const std::string& file, const ScratchFolder& out, std::vector<std::string> more) {
    std::vector<std::string> arguments = {"--plugin", PSD_MODULE_PATH, "export", file, "-o", out.path().string(),
                                          "--layers", "none"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

TEST(RenderedCompositeTool, APlaceholderExportsRendered) {
    const ScratchFolder folder;
    const std::string file = folder.Write("nocompat.psd", TwoLayers(false));
    const ScratchFolder out;
    const clitest::ToolRun run = RunTool(Export(file, out, {}));
    ASSERT_EQ(run.status, 0) << run.err;
    const clitest::DecodedPng png = clitest::DecodePng(out / "nocompat" / "composite.png");
    // The fourth channel is the alpha of a rendered composite; the stored one comes out with
    // three, as the next test shows.
    EXPECT_EQ(png.Channels(), 4u);
    EXPECT_EQ(Pixel(png, 0), kRed);
    EXPECT_EQ(Pixel(png, 1), kBlue);
}

// --render renders a real composite too; --hide by index, name or pattern.
TEST(RenderedCompositeTool, RenderWithHiddenLayers) {
    const ScratchFolder folder;
    const std::string file = folder.Write("real.psd", TwoLayers(true));
    struct Case {
        std::vector<std::string> options;
        std::array<std::uint32_t, 4> second;  // the second pixel
    };
    // Hiding Top uncovers the red of Base at the second pixel. The last case hides both layers,
    // Top by the pattern T?p and Base by index 0, which leaves the pixel transparent.
    const Case cases[] = {
        {{"--render"}, kBlue},
        {{"--render", "--hide", "1"}, kRed},
        {{"--render", "--hide", "name:Top"}, kRed},
        {{"--render", "--hide", "name:T?p,0"}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        // Each case needs its own output folder, since an export without --force keeps a composite
        // that is already there.
        const ScratchFolder out;
        const clitest::ToolRun run = RunTool(Export(file, out, c.options));
        ASSERT_EQ(run.status, 0) << run.err;
        const clitest::DecodedPng png = clitest::DecodePng(out / "real" / "composite.png");
        ASSERT_EQ(png.Channels(), 4u);
        // Alpha is compared first, and the colour only where the pixel is visible, because the
        // colour under alpha 0 carries no meaning.
        EXPECT_EQ(Pixel(png, 1)[3], c.second[3]);
        if (c.second[3] != 0) {
            EXPECT_EQ(Pixel(png, 1), c.second);
        }
    }
    // Without --render the stored composite, white.
    const ScratchFolder out;
    ASSERT_EQ(RunTool(Export(file, out, {})).status, 0);
    const clitest::DecodedPng stored = clitest::DecodePng(out / "real" / "composite.png");
    EXPECT_EQ(stored.Channels(), 3u);
    // Blue at 255 rules out the red of Base and red at 255 rules out the blue of Top, so the pixel
    // was not rendered from either layer.
    EXPECT_EQ(stored.Sample(1, 0, 2), 255u);
    EXPECT_EQ(stored.Sample(1, 0, 0), 255u);
}

TEST(RenderedCompositeTool, HideMistakes) {
    const ScratchFolder folder;
    const std::string file = folder.Write("real.psd", TwoLayers(true));
    const ScratchFolder out;
    // A --hide without --render is wrong whatever the file holds, hence status 2. Whether a name
    // matches is known once the layers are read, so the second mistake fails the document with
    // status 1.
    const clitest::ToolRun alone = RunTool(Export(file, out, {"--hide", "1"}));
    EXPECT_EQ(alone.status, 2);
    EXPECT_TRUE(Contains(alone.err, "psd30: --hide requires --render")) << alone.err;
    const clitest::ToolRun unnamed = RunTool(Export(file, out, {"--render", "--hide", "name:Star*"}));
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_TRUE(Contains(unnamed.err, "no layer is named like name:Star*")) << unnamed.err;
}

TEST(RenderedCompositeTool, InfoAndProbeSayItIsAPlaceholder) {
    const ScratchFolder folder;
    // The key "what" is no known blend mode, so Top is drawn as normal and reported as skipped.
    const std::string file = folder.Write("nocompat.psd", TwoLayers(false, "what"));
    const std::string words = "the file stores no real composite, only a placeholder";
    const std::string skipped = "the renderer skipped unknown blend modes (drawn as normal), in 1 layer: layer 1";

    const clitest::ToolRun probe = RunTool({"--plugin", PSD_MODULE_PATH, "probe", file});
    EXPECT_EQ(probe.status, 0) << probe.err;
    EXPECT_TRUE(Contains(probe.out, "2 layers; " + words + ": the module renders it from the layers; " + skipped +
                                        " (the later Photoshop rules"))
        << probe.out;
    const clitest::ToolRun info = RunTool({"--plugin", PSD_MODULE_PATH, "info", file});
    EXPECT_TRUE(Contains(info.out, "  placeholder  " + words + ": the module renders it from the layers; " + skipped +
                                       "\n"))
        << info.out;
    // The 3.0 module delivers what the file stores; the tool still knows the mark.
    const clitest::ToolRun older = RunTool({"--plugin", PS30_MODULE_PATH, "probe", file});
    EXPECT_TRUE(Contains(older.out, words + " (export --render draws it from the layers); " + skipped)) << older.out;

    const clitest::ToolRun json = RunTool({"--plugin", PSD_MODULE_PATH, "info", "--json", file});
    const nlohmann::json document = nlohmann::json::parse(json.out)["documents"][0];
    EXPECT_EQ(document["placeholderComposite"], true);
    EXPECT_EQ(document["rendering"]["skippedLayers"], 1);
    // This is a layer index, not a count: Top is layer 1.
    EXPECT_EQ(document["rendering"]["firstSkipped"], 1);
    EXPECT_EQ(document["rendering"]["skipped"], nlohmann::json::array({"unknown blend modes (drawn as normal)"}));

    // Not a placeholder: nothing said.
    const std::string real = folder.Write("real.psd", TwoLayers(true));
    // The report includes the file's path, so the file's name must not contain the word that is
    // searched for.
    EXPECT_FALSE(Contains(RunTool({"--plugin", PSD_MODULE_PATH, "probe", real}).out, "placeholder"));
    const nlohmann::json realJson =
        nlohmann::json::parse(RunTool({"--plugin", PSD_MODULE_PATH, "info", "--json", real}).out)["documents"][0];
    EXPECT_EQ(realJson["placeholderComposite"], false);
    EXPECT_EQ(realJson["compositeRendered"], false);
    // The key is absent rather than null. The object is const, and nlohmann's operator[] must not
    // be used on a const object for a key it lacks, so contains asks instead.
    EXPECT_FALSE(realJson.contains("rendering"));
}

// What the renderer could not draw is named, in the words of every command
// that reports it, and layers.json says whether its composite was rendered.
TEST(RenderedCompositeTool, WhatIsNotDrawnIsNamed) {
    const ScratchFolder folder;
    const std::string file = folder.Write("undrawn.psd", psdtest::UndrawnRenderingDocument(false));
    // With several layers the words give the count and the first index; with one layer, as in the
    // test above, they name that layer.
    const std::string skipped =
        "the renderer skipped adjustment layers (Brightness/Contrast, the current (not legacy) algorithm is not "
        "drawn), layer effects (emboss), in 2 layers, the first layer 0";
    const clitest::ToolRun probe = RunTool({"--plugin", PSD_MODULE_PATH, "probe", file});
    EXPECT_TRUE(Contains(probe.out, "; " + skipped + " (the later")) << probe.out;
    const clitest::ToolRun info = RunTool({"--plugin", PSD_MODULE_PATH, "info", file});
    EXPECT_TRUE(Contains(info.out, "; " + skipped + "\n")) << info.out;

    const nlohmann::json document =
        nlohmann::json::parse(RunTool({"--plugin", PSD_MODULE_PATH, "info", "--json", file}).out)["documents"][0];
    EXPECT_EQ(document["compositeRendered"], true);
    // The whole object is compared, so a key added to the report must be added here. In these
    // braces a list of pairs that start with a string becomes an object, and other lists become
    // arrays.
    const nlohmann::json expected = {
        {"skippedLayers", 2},
        {"firstSkipped", 0},
        {"skipped", {"adjustment layers", "layer effects"}},
        {"undrawnEffects", {"emboss"}},
        {"undrawnAdjustments",
         {{{"name", "Brightness/Contrast"}, {"why", "the current (not legacy) algorithm is not drawn"}}}},
        {"unnamed", 0}};
    EXPECT_EQ(document["rendering"], expected);

    // Export: the note, and layers.json, of a placeholder, of --render, and of a real composite written as stored.
    const ScratchFolder out;
    // Undrawn parts do not fail the export: it ends with status 0 and leaves a note on standard
    // error.
    const clitest::ToolRun placeholder = RunTool(Export(file, out, {}));
    ASSERT_EQ(placeholder.status, 0) << placeholder.err;
    EXPECT_TRUE(Contains(placeholder.err, "composite: " + skipped)) << placeholder.err;
    // Reads layers.json anew at each call, so it shows the state after the latest export into that
    // document's folder.
    const auto composite = [&](const std::string& name) {
        return nlohmann::json::parse(clitest::ReadText(out / name / "layers.json"))["composite"];
    };
    EXPECT_EQ(composite("undrawn")["rendered"], true);
    EXPECT_EQ(composite("undrawn")["rendering"], expected);

    const std::string real = folder.Write("real.psd", psdtest::UndrawnRenderingDocument(true));
    // The three exports of this file share one output folder, and their order matters: the first
    // writes the stored composite, the second finds it there and keeps it, and the third replaces
    // it because of --force.
    ASSERT_EQ(RunTool(Export(real, out, {})).status, 0);
    EXPECT_EQ(composite("real")["rendered"], false);
    // This holds for a null value and for a missing key alike, since operator[] on a non-const
    // object adds a missing key as null.
    EXPECT_TRUE(composite("real")["rendering"].is_null());
    // Kept as it is by a later run, it is still listed as it was written.
    const clitest::ToolRun again = RunTool(Export(real, out, {"--render"}));
    ASSERT_EQ(again.status, 0) << again.err;
    // The flag describes the image on disk, not the options of the latest run, so it stays false
    // although --render was given.
    EXPECT_EQ(composite("real")["rendered"], false);
    ASSERT_EQ(RunTool(Export(real, out, {"--render", "--force"})).status, 0);
    EXPECT_EQ(composite("real")["rendered"], true);
    EXPECT_EQ(composite("real")["rendering"]["undrawnEffects"], nlohmann::json::array({"emboss"}));
}

}  // namespace
