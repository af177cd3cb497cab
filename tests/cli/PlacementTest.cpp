// Layers placed back on the canvas: --canvas writes document-sized layers,
// otherwise each layer PNG carries its offset and layers.json lists every
// layer; --names names the files after the layers, safely.
#include <gtest/gtest.h>

#include <png.h>

#include <nlohmann/json.hpp>

#include "tests/cli/PngReader.h"
#include "tests/cli/SampleDocument.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::RunTool;
using clitest::ScratchFolder;

// Exports documents twice, plain and with --canvas, and uses the plain layer PNGs as the reference
// for the placed ones. ExpectPlaced does that comparison pixel by pixel, from the offset each test
// expects. The sample document covers layers at known places and the listing in layers.json, while
// documents built here cover layers crossing the canvas edges and awkward layer names. Every test
// works in a scratch folder, where the tool puts its files in a subfolder named after the
// document.
const std::string kSample = PS30_SAMPLE_PATH;

// parse throws on malformed text, which fails the test that called it.
nlohmann::json ReadJson(const std::filesystem::path& path) { return nlohmann::json::parse(clitest::ReadText(path)); }

// Each canvas pixel is the layer's pixel at the same place, or transparent black off the layer.
void ExpectPlaced(const clitest::DecodedPng& canvas, const clitest::DecodedPng& layer, std::int32_t left,
                  std::int32_t top) {
    // The loop reads four channels, so a canvas without alpha must stop here. An ASSERT leaves
    // only this helper; the calling test goes on to its next layer.
    ASSERT_EQ(canvas.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    for (std::uint32_t y = 0; y < canvas.height; ++y) {
        for (std::uint32_t x = 0; x < canvas.width; ++x) {
            // Signed 64-bit arithmetic lets places before the layer go negative instead of
            // wrapping: x = 0 with left = 3 gives -3, which is outside.
            const std::int64_t lx = std::int64_t{x} - left;
            const std::int64_t ly = std::int64_t{y} - top;
            const bool inside = lx >= 0 && ly >= 0 && lx < layer.width && ly < layer.height;
            for (std::uint32_t c = 0; c < 4; ++c) {
                // The layer is sampled only when inside, so the casts never see a negative value.
                // Outside, alpha must be 0 as well as the colours.
                const std::uint32_t expected =
                    inside ? layer.Sample(static_cast<std::uint32_t>(lx), static_cast<std::uint32_t>(ly), c) : 0;
                ASSERT_EQ(canvas.Sample(x, y, c), expected) << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST(Placement, LayersCarryTheirOffsetAndCanvasPlacesThem) {
    ScratchFolder folder;
    ASSERT_EQ(RunTool({"export", kSample, "-o", (folder / "plain").string()}).status, 0);
    const clitest::ToolRun run = RunTool({"export", kSample, "-o", (folder / "canvas").string(), "--canvas"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(clitest::DecodePng(folder / "plain" / "sample" / "composite.png").offset.has_value());
    // In layer order, because the index also picks the file: entry 1, the sun, is layer-001.png.
    const std::vector<sample::Rect> bounds = {sample::kBackground, sample::kSun, sample::kSign, sample::kNote};
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        SCOPED_TRACE(i);
        // The fixed "00" gives the three-digit number only for indices below 10.
        const std::string name = "layer-00" + std::to_string(i) + ".png";
        const clitest::DecodedPng plain = clitest::DecodePng(folder / "plain" / "sample" / name);
        // The offset is left then top, the reverse of the order MakeLayer takes.
        EXPECT_EQ(plain.offset, (std::array<std::int32_t, 2>{bounds[i].left, bounds[i].top}));
        const clitest::DecodedPng canvas = clitest::DecodePng(folder / "canvas" / "sample" / name);
        EXPECT_EQ(canvas.width, static_cast<std::uint32_t>(sample::kWidth));
        EXPECT_EQ(canvas.height, static_cast<std::uint32_t>(sample::kHeight));
        // A canvas file is already in place; an offset as well would move the layer twice in a
        // program that honours it.
        EXPECT_FALSE(canvas.offset.has_value());
        ExpectPlaced(canvas, plain, bounds[i].left, bounds[i].top);
    }
    EXPECT_EQ(ReadJson(folder / "canvas" / "sample" / "layers.json")["canvas"], true);
}

TEST(Placement, CanvasClipsLayersThatReachPastItsEdges) {
    ScratchFolder folder;
    psdtest::Document doc = psdtest::CompositeDocument(
        psdtest::kRGB, {psdtest::Fill(5, 4, 1), psdtest::Fill(5, 4, 2), psdtest::Fill(5, 4, 3)});
    // Takes the edges in MakeLayer's order and sizes the planes from them, so they always fit the
    // rectangle. The gradients make neighbouring pixels differ, so that a shifted layer shows.
    const auto layer = [](std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right) {
        const std::int32_t w = right - left, h = bottom - top;
        return psdtest::MakeLayer(top, left, bottom, right,
                                  {{psdtest::kTransparencyId, psdtest::Gradient(w, h, 17, 31, 9)},
                                   {0, psdtest::Gradient(w, h, 5, 7)},
                                   {1, psdtest::Fill(w, h, 99)},
                                   {2, psdtest::Gradient(w, h, 1, 50)}});
    };
    // On the 5 by 4 canvas, the first layer (6 by 4) shows its columns 3 to 5 and rows 2 to 3 at
    // the top left. The second shows its first two columns and rows at the bottom right. The third
    // leaves the canvas wholly transparent.
    doc.layers.layers = {layer(-2, -3, 2, 3), layer(2, 3, 7, 9),
                         layer(-5, -5, -1, -1)};  // top left, bottom right, outside
    const std::string file = folder.Write("edges.psd", doc.Build());
    ASSERT_EQ(RunTool({"export", file, "-o", (folder / "plain").string()}).status, 0);
    const clitest::ToolRun run = RunTool({"export", file, "-o", (folder / "canvas").string(), "--canvas"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Left then top, in the order of the layers above.
    const std::vector<std::array<std::int32_t, 2>> places = {{-3, -2}, {3, 2}, {-5, -5}};
    for (std::size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string name = "layer-00" + std::to_string(i) + ".png";
        const clitest::DecodedPng plain = clitest::DecodePng(folder / "plain" / "edges" / name);
        // Without --canvas the offset stays negative where the layer starts before the canvas, and
        // even the layer wholly outside has a file.
        EXPECT_EQ(plain.offset, places[i]);
        const clitest::DecodedPng canvas = clitest::DecodePng(folder / "canvas" / "edges" / name);
        ASSERT_EQ(canvas.width, 5u);
        ASSERT_EQ(canvas.height, 4u);
        ExpectPlaced(canvas, plain, places[i][0], places[i][1]);
    }
}

TEST(Placement, LayersJsonDescribesEveryLayer) {
    ScratchFolder folder;
    // The range counts from 0 and includes both ends: layers 1 and 2 are exported, 0 and 3 are
    // not.
    const clitest::ToolRun run = RunTool({"export", kSample, "-o", folder.path().string(), "--layers", "1-2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json json = ReadJson(folder / "sample" / "layers.json");
    EXPECT_EQ(json["schemaVersion"], 1);
    EXPECT_EQ(json["size"], (nlohmann::json{{"width", 128}, {"height", 96}}));
    EXPECT_EQ(json["canvas"], false);
    EXPECT_EQ(json["composite"], (nlohmann::json{
                                     {"file", "composite.png"}, {"pixelType", "rgb"}, {"rendered", false}, {"rendering", nullptr}}));
    ASSERT_EQ(json["layers"].size(), 4u);  // every layer, exported or not
    // A braced list of pairs that each begin with a string becomes a JSON object, and nullptr
    // becomes null. The blend mode is a four-character key, so the space after "mul" belongs to
    // it.
    const nlohmann::json sign = {{"index", 2},
                                 {"name", "Café sign"},
                                 {"bounds", {{"top", 56}, {"left", 40}, {"bottom", 88}, {"right", 112}}},
                                 {"opacity", 200},
                                 {"blendMode", "mul "},
                                 {"visible", true},
                                 {"clipping", false},
                                 {"group", nullptr},
                                 {"file", "layer-002.png"},
                                 {"pixelType", "rgba"}};
    EXPECT_EQ(json["layers"][2], sign);
    EXPECT_EQ(json["layers"][3]["visible"], false);
    EXPECT_EQ(json["layers"][3]["file"], nullptr);  // not exported this time
    EXPECT_EQ(json["layers"][1]["file"], "layer-001.png");
}

TEST(Placement, NamesAreTheLayersOwnMadeSafeAndUnique) {
    ScratchFolder folder;
    psdtest::Document doc = psdtest::CompositeDocument(
        psdtest::kRGB, {psdtest::Fill(2, 2, 1), psdtest::Fill(2, 2, 2), psdtest::Fill(2, 2, 3)});
    // "sun" differs from "Sun" only in case and gets "-2", as does "composite", whose plain name
    // the composite image holds. "CON", a reserved device name on Windows, the empty name and
    // "..." fall back to the layer's number. Separators and the colon become "_", while the
    // leading "../../" is dropped.
    const std::vector<std::string> names = {"../../escaped", "Sun", "sun", "CON", "", "...", "composite", "a/b\\c:d"};
    for (const std::string& name : names) {
        psdtest::Layer layer = psdtest::MakeLayer(
            0, 0, 2, 2, {{0, psdtest::Fill(2, 2, 9)}, {1, psdtest::Fill(2, 2, 9)}, {2, psdtest::Fill(2, 2, 9)}});
        layer.name = name;
        doc.layers.layers.push_back(layer);
    }
    const std::string file = folder.Write("named.psd", doc.Build());
    const clitest::ToolRun run = RunTool({"export", file, "-o", folder.path().string(), "--names"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {"escaped.png",   "Sun.png",       "sun-2.png",       "layer-003.png",
                                               "layer-004.png", "layer-005.png", "composite-2.png", "a_b_c_d.png"};
    const nlohmann::json json = ReadJson(folder / "named" / "layers.json");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(json["layers"][i]["file"], expected[i]) << i;
        // Looks on disk as well as in the listing: "escaped.png" must be in the document's own
        // folder, not two levels up.
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / "named" / expected[i])) << expected[i];
    }
}

}  // namespace
