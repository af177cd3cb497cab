// --html in a real browser: headless Chromium shows index.html, and its
// screenshot of the layers placed on the page must match the document's
// composite image within a small tolerance (the browser blends in 8 bits,
// as the document's author did, and rounds a little differently).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "tests/cli/PngReader.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::RunTool;
using clitest::ScratchFolder;

// Compose, the pixel comparison and the mean all use this page size. The layer rectangles below
// are literals chosen to run past it: one layer has right = 110 and another left = -15, so
// changing the size moves what gets clipped.
constexpr std::int32_t kWidth = 90;
constexpr std::int32_t kHeight = 70;

struct PlacedLayer {
    std::int32_t top, left, bottom, right;
    std::uint8_t opacity;
    bool visible;
    std::array<std::function<std::uint32_t(std::int32_t, std::int32_t)>, 4> rgba;  // of layer coordinates
    bool clipped = false;  // to the nearest unclipped layer below it in its group
    bool linearBurn = false;  // blend mode linear burn (which CSS lacks), else normal
};

// Layers the document holds together: a group of the file, with its folder's
// opacity, visibility and blend mode, or (without a folder) layers at the top level.
struct LayerGroup {
    std::vector<PlacedLayer> layers;  // bottom-most first
    bool folder = false;
    std::uint8_t opacity = 255;
    bool visible = true;
    bool multiply = false;  // else "norm", which a pass-through group's record holds
};

using Picture = std::vector<std::array<double, 4>>;  // premultiplied colour and alpha, 0-255 and 0-1

double AlphaAt(const PlacedLayer& layer, std::int32_t x, std::int32_t y) {
    if (x < layer.left || x >= layer.right || y < layer.top || y >= layer.bottom) return 0;
    return (layer.rgba[3](x - layer.left, y - layer.top) % 256) / 255.0;
}

// One layer over a picture with its alpha times opacity, times the base's alpha when clipped to one.
void DrawLayer(Picture& picture, const PlacedLayer& layer, double opacity, const PlacedLayer* base) {
    for (std::int32_t y = std::max(0, layer.top); y < std::min(kHeight, layer.bottom); ++y) {
        for (std::int32_t x = std::max(0, layer.left); x < std::min(kWidth, layer.right); ++x) {
            const double a = AlphaAt(layer, x, y) * opacity * (base ? AlphaAt(*base, x, y) : 1.0);
            std::array<double, 4>& p = picture[static_cast<std::size_t>(y * kWidth + x)];
            for (std::size_t c = 0; c < 3; ++c) {
                const double source = layer.rgba[c](x - layer.left, y - layer.top) % 256;
                const double below = p[3] > 0 ? p[c] / p[3] : 0;
                const double blended = layer.linearBurn ? std::max(0.0, below + source - 255) : source;
                p[c] = p[c] * (1 - a) + ((1 - p[3]) * source + p[3] * blended) * a;
            }
            p[3] = p[3] * (1 - a) + a;
        }
    }
}

void DrawPicture(Picture& below, const Picture& above, double opacity) {
    for (std::size_t i = 0; i < below.size(); ++i) {
        const double a = above[i][3] * opacity;
        for (std::size_t c = 0; c < 4; ++c) below[i][c] = below[i][c] * (1 - a) + above[i][c] * opacity;
    }
}

// A group's layers over nothing, each over those below. A layer and those
// clipped to it (the clipped layers right above it) are drawn together, the
// clipped ones within the base's alpha (hard-edged in these documents, where
// masking and clipping agree), and then take the base's opacity and visibility.
Picture DrawMembers(const std::vector<PlacedLayer>& layers) {
    const Picture nothing(static_cast<std::size_t>(kWidth * kHeight), {0, 0, 0, 0});
    Picture picture = nothing;
    for (std::size_t i = 0; i < layers.size();) {
        const PlacedLayer& base = layers[i];
        if (i + 1 == layers.size() || !layers[i + 1].clipped) {
            if (base.visible) DrawLayer(picture, base, base.opacity / 255.0, nullptr);
            ++i;
            continue;
        }
        Picture clipping = nothing;
        DrawLayer(clipping, base, 1.0, nullptr);
        for (++i; i < layers.size() && layers[i].clipped; ++i) {
            if (layers[i].visible) DrawLayer(clipping, layers[i], layers[i].opacity / 255.0, &base);
        }
        if (base.visible) DrawPicture(picture, clipping, base.opacity / 255.0);
    }
    return picture;
}

// A group's picture onto the canvas below it, with the group's opacity and mode.
void BlendGroup(std::vector<std::array<double, 3>>& canvas, const Picture& picture, const LayerGroup& group) {
    for (std::size_t i = 0; i < canvas.size(); ++i) {
        const double a = picture[i][3] * group.opacity / 255.0;
        if (a == 0) continue;
        for (std::size_t c = 0; c < 3; ++c) {
            const double source = picture[i][c] / picture[i][3];
            const double blended = group.multiply ? canvas[i][c] * source / 255.0 : source;
            canvas[i][c] = canvas[i][c] * (1 - a) + blended * a;
        }
    }
}

psdtest::Layer Record(const PlacedLayer& placed) {
    const std::int32_t w = placed.right - placed.left, h = placed.bottom - placed.top;
    psdtest::Layer layer =
        psdtest::MakeLayer(placed.top, placed.left, placed.bottom, placed.right,
                           {{psdtest::kTransparencyId, psdtest::FromFunction(w, h, 8, placed.rgba[3])},
                            {0, psdtest::FromFunction(w, h, 8, placed.rgba[0])},
                            {1, psdtest::FromFunction(w, h, 8, placed.rgba[1])},
                            {2, psdtest::FromFunction(w, h, 8, placed.rgba[2])}},
                           psdtest::Coding::PackBits);
    layer.opacity = placed.opacity;
    layer.clipping = placed.clipped ? 1 : 0;
    if (placed.linearBurn) layer.blendKey = {'l', 'b', 'r', 'n'};
    if (!placed.visible) layer.flags = 0x02;
    return layer;
}

// An empty layer that opens (kind 3, below the members) or closes (kind 1, the folder) a group.
psdtest::Layer Divider(std::uint32_t kind, const LayerGroup& group) {
    const psdtest::Plane empty = psdtest::FromFunction(0, 0, 8, [](std::int32_t, std::int32_t) { return 0u; });
    psdtest::Layer layer =
        psdtest::MakeLayer(0, 0, 0, 0, {{psdtest::kTransparencyId, empty}, {0, empty}, {1, empty}, {2, empty}});
    layer.info = {psdtest::GroupBlock(kind)};
    if (kind == 3) return layer;
    layer.opacity = group.opacity;
    if (!group.visible) layer.flags = 0x02;
    if (group.multiply) layer.blendKey = {'m', 'u', 'l', ' '};
    return layer;
}

// The document of the groups, with the composite their author's program would have stored.
psdtest::Document Compose(const std::vector<LayerGroup>& groups) {
    std::vector<std::array<double, 3>> canvas(static_cast<std::size_t>(kWidth * kHeight), {255.0, 255.0, 255.0});
    psdtest::Document doc;
    for (const LayerGroup& group : groups) {
        if (group.folder) doc.layers.layers.push_back(Divider(3, group));
        for (const PlacedLayer& placed : group.layers) doc.layers.layers.push_back(Record(placed));
        if (group.folder) doc.layers.layers.push_back(Divider(1, group));
        if (group.visible) BlendGroup(canvas, DrawMembers(group.layers), group);
    }
    for (std::size_t c = 0; c < 3; ++c) {
        doc.composite.channels.push_back(
            psdtest::FromFunction(kWidth, kHeight, 8, [&canvas, c](std::int32_t x, std::int32_t y) {
                return static_cast<std::uint32_t>(std::lround(canvas[static_cast<std::size_t>(y * kWidth + x)][c]));
            }));
    }
    doc.header = {.channels = 3, .height = kHeight, .width = kWidth, .depth = 8, .mode = psdtest::kRGB};
    doc.composite.coding = psdtest::Coding::PackBits;
    return doc;
}

// The two ignored coordinates let std::bind with _1 and _2 produce the signature that the rgba
// entries need.
std::uint32_t Constant(std::uint32_t value, std::int32_t, std::int32_t) { return value; }

struct TestDocument {
    std::string name;
    psdtest::Document document;
    bool groups = false;  // read through the later module, which tells the groups
};

std::vector<TestDocument> Documents() {
    using namespace std::placeholders;
    const PlacedLayer background{
        0,
        0,
        kHeight,
        kWidth,
        255,
        true,
        {[](std::int32_t x, std::int32_t) { return 30u + 2u * static_cast<std::uint32_t>(x); },
         [](std::int32_t, std::int32_t y) { return 200u - 2u * static_cast<std::uint32_t>(y); },
         std::bind(Constant, 120, _1, _2), std::bind(Constant, 255, _1, _2)}};
    const PlacedLayer fading{
        -10,
        20,
        40,
        110,
        255,
        true,
        {std::bind(Constant, 250, _1, _2), std::bind(Constant, 200, _1, _2), std::bind(Constant, 20, _1, _2),
         [](std::int32_t x, std::int32_t) { return static_cast<std::uint32_t>(x * 255 / 89); }}};
    const PlacedLayer half{
        30,
        -15,
        65,
        50,
        128,
        true,
        {std::bind(Constant, 10, _1, _2), std::bind(Constant, 40, _1, _2), std::bind(Constant, 230, _1, _2),
         [](std::int32_t x, std::int32_t y) { return (x + y) % 3 == 0 ? 255u : 160u; }}};
    PlacedLayer hidden = half;
    hidden.visible = false;
    hidden.top = 5;
    hidden.left = 5;
    hidden.bottom = 25;
    hidden.right = 85;
    PlacedLayer faint = fading;
    faint.opacity = 60;
    // A disc with a hard edge (where its alpha is partial, a clipping base blends unlike a mask).
    const PlacedLayer disc{
        10,
        45,
        60,
        85,
        170,
        true,
        {std::bind(Constant, 200, _1, _2), std::bind(Constant, 60, _1, _2), std::bind(Constant, 90, _1, _2),
         [](std::int32_t x, std::int32_t y) { return (x - 20) * (x - 20) + (y - 25) * (y - 25) < 400 ? 255u : 0u; }}};
    const PlacedLayer stripes{
        0,
        30,
        70,
        90,
        200,
        true,
        {[](std::int32_t x, std::int32_t) { return static_cast<std::uint32_t>(x * 4); },
         std::bind(Constant, 240, _1, _2), [](std::int32_t, std::int32_t y) { return y % 8 < 4 ? 20u : 250u; },
         std::bind(Constant, 255, _1, _2)},
        true};
    PlacedLayer burning = half;
    burning.top = 0;
    burning.left = 0;
    burning.bottom = 30;
    burning.right = 40;
    burning.opacity = 220;
    burning.rgba[0] = [](std::int32_t x, std::int32_t) { return 120u + 3u * static_cast<std::uint32_t>(x); };
    burning.linearBurn = true;
    PlacedLayer shownInHiddenGroup = background;
    shownInHiddenGroup.rgba = {std::bind(Constant, 0, _1, _2), std::bind(Constant, 128, _1, _2),
                               std::bind(Constant, 128, _1, _2), std::bind(Constant, 255, _1, _2)};
    return {{"overlap", Compose({{{background, fading, half}}})},
            {"hidden", Compose({{{background, hidden, faint}}})},
            {"groups",
             Compose({{{background, burning}},
                      {.layers = {shownInHiddenGroup}, .folder = true, .visible = false},
                      {.layers = {fading, half}, .folder = true, .opacity = 110},
                      {.layers = {disc, stripes}, .folder = true, .multiply = true}}),
             true}};
}

// The environment variable wins and is not checked, so a wrong value makes the test fail instead
// of skipping it. Only when it is unset and the shell finds no chromium does the caller get
// nullopt and skip.
std::optional<std::string> Chromium() {
    if (const char* given = std::getenv("PS30_CHROMIUM")) return std::string(given);
    if (std::system("command -v chromium >/dev/null 2>&1") == 0) return std::string("chromium");
    return std::nullopt;
}

// The page as the browser shows it in a window of the given size, at one
// device pixel per CSS pixel, with a fresh profile and nothing fetched.
std::optional<clitest::DecodedPng> Screenshot(const std::string& chromium, const std::filesystem::path& page,
                                              const ScratchFolder& scratch, std::uint32_t width,
                                              std::uint32_t height) {
    const std::filesystem::path shot = scratch / "screenshot.png";
    std::filesystem::remove_all(scratch / "profile");
    std::string command = "timeout 120 " + chromium +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --hide-scrollbars --force-device-scale-factor=1"
                          " --user-data-dir=" +
                          (scratch / "profile").string() + " --window-size=" + std::to_string(width) + "," +
                          std::to_string(height) + " --screenshot=" + shot.string();
#ifndef _WIN32
    if (geteuid() == 0) command += " --no-sandbox";  // the sandbox refuses to run as root
#endif
    command +=
        " file://" + std::filesystem::absolute(page).string() + " >" + (scratch / "chromium.log").string() + " 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::string error;
    return clitest::ReadPng(shot.string(), error);
}

// A small window is enlarged by the browser: the small documents are shot in a large one and cropped.
std::optional<clitest::DecodedPng> Screenshot(const std::string& chromium, const std::filesystem::path& page,
                                              const ScratchFolder& scratch) {
    return Screenshot(chromium, page, scratch, 640, 480);
}

// Colour sample c of an 8-bit composite of any colour type, flattened over white as the page is shown.
std::uint32_t OverWhite(const clitest::DecodedPng& image, std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    const std::uint32_t channels = image.Channels();
    const std::uint32_t colour = image.Sample(x, y, channels < 3 ? 0 : c);
    if (channels % 2 == 1) return colour;
    const std::uint32_t alpha = image.Sample(x, y, channels - 1);
    return (colour * alpha + 255 * (255 - alpha) + 127) / 255;
}

// The share of the composite's pixels whose three colour samples are all within tolerance in the shot.
double ShareWithin(const clitest::DecodedPng& shot, const clitest::DecodedPng& composite, std::uint32_t tolerance) {
    std::uint64_t close = 0;
    for (std::uint32_t y = 0; y < composite.height; ++y) {
        for (std::uint32_t x = 0; x < composite.width; ++x) {
            bool within = true;
            for (std::uint32_t c = 0; c < 3; ++c) {
                const std::uint32_t a = shot.Sample(x, y, c), b = OverWhite(composite, x, y, c);
                within = within && (a > b ? a - b : b - a) <= tolerance;
            }
            close += within ? 1 : 0;
        }
    }
    return static_cast<double>(close) / (static_cast<double>(composite.width) * composite.height);
}

TEST(HtmlPage, ScreenshotMatchesTheComposite) {
    const std::optional<std::string> chromium = Chromium();
    if (!chromium) GTEST_SKIP() << "no chromium to show the page";
    for (const bool canvas : {false, true}) {
        for (const auto& [name, document, groups] : Documents()) {
            SCOPED_TRACE(name + (canvas ? " --canvas" : ""));
            ScratchFolder folder;
            const std::string file = folder.Write(name + ".psd", document.Build());
            std::vector<std::string> arguments = {"export", file, "-o", folder.path().string(), "--html"};
            if (canvas) arguments.push_back("--canvas");
            if (groups) arguments.insert(arguments.end(), {"--plugin", PSD_MODULE_PATH});
            const clitest::ToolRun run = RunTool(arguments);
            ASSERT_EQ(run.status, 0) << run.err;
            std::string error;
            const std::optional<clitest::DecodedPng> composite =
                clitest::ReadPng((folder / name / "composite.png").string(), error);
            ASSERT_TRUE(composite.has_value()) << error;
            // Only the layers can make the picture: the page's own copy of the composite is gone.
            std::filesystem::remove(folder / name / "composite.png");
            const std::optional<clitest::DecodedPng> shot = Screenshot(*chromium, folder / name / "index.html", folder);
            ASSERT_TRUE(shot.has_value()) << clitest::ReadText(folder / "chromium.log");
            ASSERT_GE(shot->width, static_cast<std::uint32_t>(kWidth));
            ASSERT_GE(shot->height, static_cast<std::uint32_t>(kHeight));
            std::uint32_t largest = 0;
            double total = 0;
            for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(kHeight); ++y) {
                for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(kWidth); ++x) {
                    for (std::uint32_t c = 0; c < 3; ++c) {
                        const std::uint32_t a = shot->Sample(x, y, c), b = composite->Sample(x, y, c);
                        const std::uint32_t difference = a > b ? a - b : b - a;
                        largest = std::max(largest, difference);
                        total += difference;
                    }
                }
            }
            const double mean = total / (kWidth * kHeight * 3);
            std::cout << "[ html ] " << name << (canvas ? " --canvas" : "") << ": largest difference " << largest
                      << "/255, mean " << mean << "/255\n";
            EXPECT_LE(largest, 3u);
            EXPECT_LE(mean, 0.5);
        }
    }
}

TEST(HtmlPage, LoadsNothingFromOutsideAndListsEveryLayer) {
    ScratchFolder folder;
    const auto [name, document, groups] = Documents().front();
    const std::string file = folder.Write(name + ".psd", document.Build());
    ASSERT_EQ(RunTool({"export", file, "-o", folder.path().string(), "--html", "--layers", "0,2"}).status, 0);
    const std::string page = clitest::ReadText(folder / name / "index.html");
    EXPECT_EQ(page.find("://"), std::string::npos);  // no address outside the directory
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page.find("src=\"layer-002.png\" style=\"left:-15px;top:30px;opacity:0.5020;mix-blend-mode:normal;\""),
              std::string::npos);
    EXPECT_NE(page.find("data-layer=\"layer-1\" disabled> 1"), std::string::npos);  // listed, not exported
    EXPECT_NE(page.find("<img src=\"composite.png\""), std::string::npos);
}

// Documents from other programs through the later module, which tells the
// layers' groups: the shot of the page at the document's size must show the
// stored composite.
TEST(HtmlPage, RealDocumentsLookAsTheirComposites) {
    const std::filesystem::path corpus = PS30_CORPUS_DIR;
    if (corpus.empty() || !std::filesystem::is_directory(corpus / "files")) GTEST_SKIP() << "no corpus";
    const std::optional<std::string> chromium = Chromium();
    if (!chromium) GTEST_SKIP() << "no chromium to show the page";
    const std::vector<std::string> documents = {
        "psd.rb/examples/images/example.psd",                         // hidden groups over a visible one
        "psd-tools/tests/psd_files/blend-modes/rgb-blend-modes.psd",  // every blend mode, each in a group
    };
    for (const std::string& path : documents) {
        SCOPED_TRACE(path);
        ScratchFolder folder;
        const std::filesystem::path file = corpus / "files" / path;
        const clitest::ToolRun run = clitest::RunToolAsGiven(
            {"export", "--plugin", PSD_MODULE_PATH, "-q", file.string(), "-o", folder.path().string(), "--html"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::filesystem::path out = folder / file.stem().string();
        const clitest::DecodedPng composite = clitest::DecodePng(out / "composite.png");
        ASSERT_EQ(composite.bitDepth, 8);
        std::filesystem::remove(out / "composite.png");  // only the layers can make the picture
        const std::optional<clitest::DecodedPng> shot =
            Screenshot(*chromium, out / "index.html", folder, composite.width, composite.height);
        ASSERT_TRUE(shot.has_value()) << clitest::ReadText(folder / "chromium.log");
        ASSERT_GE(shot->width, composite.width);
        ASSERT_GE(shot->height, composite.height);
        const double share = ShareWithin(*shot, composite, 2);
        std::cout << "[ html ] " << path << ": " << share * 100 << "% of pixels within 2/255 of the composite\n";
        EXPECT_GE(share, 0.99);
    }
}

TEST(HtmlPage, WantsPngImages) {
    ScratchFolder folder;
    const auto [name, document, groups] = Documents().front();
    const std::string file = folder.Write(name + ".psd", document.Build());
    const clitest::ToolRun run = RunTool({"export", file, "-o", folder.path().string(), "--html", "--format", "pam"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "psd30: --html shows the images in a browser, which reads PNG, not PAM: drop --html or --format pam\n");
    EXPECT_FALSE(std::filesystem::exists(folder / name));
}

}  // namespace
