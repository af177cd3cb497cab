// psd30 export to PNG: the files written, read back with libpng and compared
// with the pixels the fixtures hold.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <png.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "tests/cli/PngReader.h"
#include "tests/cli/SampleDocument.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::RunTool;
using clitest::Contains;
using clitest::FilesIn;
using clitest::ScratchFolder;

// The tool's messages repeat the path as it was given, so the expected texts below are built from
// this same string.
const std::string kSample = PS30_SAMPLE_PATH;

// Checks the whole output of a plain export: the file set, the lines on standard output, then the
// pixels of the composite and of the one masked layer.
TEST(ExportPng, SampleCompositeAndLayersDecodeToTheirPixels) {
    ScratchFolder folder;
    const clitest::ToolRun run = RunTool({"export", kSample, "-o", folder.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress bar when standard error is not a terminal
    const std::filesystem::path out = folder / "sample";
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"composite.png", "layer-000.png", "layer-001.png", "layer-002.png",
                                                   "layer-003.png", "layers.json"}));
    // One line for each file written: the composite, four layers and layers.json.
    EXPECT_EQ(clitest::Lines(run.out).size(), 6u);

    const clitest::DecodedPng composite = clitest::DecodePng(out / "composite.png");
    EXPECT_EQ(composite.colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(composite.bitDepth, 8);
    // PNG keeps its resolution in whole pixels per metre: 72 / 0.0254 is 2834.6, rounded to 2835.
    EXPECT_EQ(composite.pixelsPerMetre, std::optional<std::uint32_t>(2835));  // 72 pixels per inch
    EXPECT_FALSE(composite.offset.has_value());  // placed at the canvas's origin: no oFFs
    const std::vector<psdtest::Plane> planes = sample::CompositePlanes();
    // The sizes are asserted before the loops because the pixels are read by position up to these
    // numbers.
    ASSERT_EQ(composite.width, 128u);
    ASSERT_EQ(composite.height, 96u);
    for (std::uint32_t y = 0; y < 96; ++y) {
        for (std::uint32_t x = 0; x < 128; ++x) {
            for (std::uint32_t c = 0; c < 3; ++c) {
                ASSERT_EQ(composite.Sample(x, y, c), planes[c].At(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)))
                    << x << "," << y << " channel " << c;
            }
        }
    }

    // The sign: its transparency (opaque) combined with the user mask, 0 outside the mask's rectangle.
    const clitest::DecodedPng sign = clitest::DecodePng(out / "layer-002.png");
    EXPECT_EQ(sign.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    ASSERT_EQ(sign.width, 72u);
    ASSERT_EQ(sign.height, 32u);
    // The layer's x is compared with the mask's width as it is, which is right while both
    // rectangles begin at the same column.
    const std::int32_t maskWidth = sample::kSignMask.right - sample::kSignMask.left;
    for (std::uint32_t y = 0; y < sign.height; ++y) {
        for (std::uint32_t x = 0; x < sign.width; ++x) {
            const auto xi = static_cast<std::int32_t>(x);
            const std::uint32_t alpha = xi < maskWidth ? sample::SignMask(xi, static_cast<std::int32_t>(y)) : 0;
            ASSERT_EQ(sign.Sample(x, y, 3), alpha) << x << "," << y;
            // Colour is not multiplied by alpha: red stays 90 even where the mask makes the pixel
            // fully transparent.
            ASSERT_EQ(sign.Sample(x, y, 0), 90u);
        }
    }
}

// Without --force an export keeps the files that are there, writes the
// missing ones, and layers.json says what is on disk.
TEST(ExportPng, ExistingFilesAreKeptAndListedWithoutForce) {
    // Several exports run into one directory, and each step builds on the files the one before
    // left. The order of the steps matters.
    ScratchFolder folder;
    const std::string out = folder.path().string();
    ASSERT_EQ(RunTool({"export", kSample, "-o", out}).status, 0);
    const std::filesystem::path directory = folder / "sample";
    // The listing of a complete export, against which the later ones are compared as text.
    const std::string whole = clitest::ReadText(directory / "layers.json");
    // Ten bytes are no usable PNG, so the size works as a marker: if a later run rewrites the
    // file, it is no longer 10.
    std::filesystem::resize_file(directory / "composite.png", 10);
    std::filesystem::remove(directory / "layers.json");
    std::filesystem::remove(directory / "layer-002.png");

    const clitest::ToolRun again = RunTool({"export", kSample, "-o", out});
    EXPECT_EQ(again.status, 0) << again.err;
    // Only what this run wrote is printed; the images kept are counted on standard error instead:
    // the composite and layers 0, 1 and 3.
    EXPECT_EQ(again.out, (directory / "layer-002.png").string() + "\n" + (directory / "layers.json").string() + "\n");
    EXPECT_EQ(again.err, "psd30: " + kSample + ": kept 4 existing images as they are (--force replaces them)\n");
    EXPECT_EQ(std::filesystem::file_size(directory / "composite.png"), 10u);
    EXPECT_EQ(clitest::DecodePng(directory / "layer-002.png").width, 72u);
    // Equal to the first listing although composite.png is now cut to 10 bytes, so the entry of a
    // kept image must not depend on reading that image back.
    EXPECT_EQ(clitest::ReadText(directory / "layers.json"), whole);

    // A missing image is restored beside an earlier layers.json; layers not asked for stay listed.
    std::filesystem::remove(directory / "layer-001.png");
    // Unlike the run before, this one finds a layers.json already there, and must still come out
    // with the same text.
    const clitest::ToolRun restored = RunTool({"export", kSample, "-o", out});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_TRUE(std::filesystem::exists(directory / "layer-001.png"));
    EXPECT_EQ(clitest::ReadText(directory / "layers.json"), whole);
    // Removes an image the next run does not ask for. Its entry must turn null, while the
    // composite and layer 2, also not asked for but still on disk, keep theirs.
    std::filesystem::remove(directory / "layer-003.png");
    const clitest::ToolRun one = RunTool({"export", kSample, "-o", out, "--layers", "1", "--no-composite"});
    EXPECT_EQ(one.status, 0) << one.err;
    // Parsed instead of compared as text, because this listing rightly differs from the first one.
    const nlohmann::json listed = nlohmann::json::parse(clitest::ReadText(directory / "layers.json"));
    EXPECT_EQ(listed["composite"]["file"], "composite.png");
    EXPECT_EQ(listed["layers"][2]["file"], "layer-002.png");
    EXPECT_EQ(listed["layers"][2]["pixelType"], "rgba");
    EXPECT_EQ(listed["layers"][3]["file"], nullptr);  // gone from the disk

    // With --force the cut composite is at last replaced, which decoding it proves; the 10 bytes
    // left until now could not be decoded.
    const clitest::ToolRun forced = RunTool({"export", kSample, "-o", out, "--layers", "none", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(clitest::DecodePng(directory / "composite.png").width, 128u);
}

// Layer numbers start at 0, so 9 is beyond the sample's four layers. That makes the status 1, but
// the two valid layers are still written, and giving them out of order does no harm.
TEST(ExportPng, ChosenLayersOnlyAndMissingOnesReported) {
    ScratchFolder folder;
    const clitest::ToolRun run =
        RunTool({"export", kSample, "-o", folder.path().string(), "--no-composite", "--layers", "3,9,1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "psd30: " + kSample + ": layer 9 does not exist (the document has 4 layers)\n");
    EXPECT_EQ(FilesIn(folder / "sample"), (std::set<std::string>{"layer-001.png", "layer-003.png", "layers.json"}));
}

// An RGB document cannot be had as indexed. With the layers turned off the composite is the only
// image, so nothing is left to write and the output directory must not appear.
TEST(ExportPng, ATypeNotOfferedSkipsThatImage) {
    ScratchFolder folder;
    const clitest::ToolRun run = RunTool({"export", kSample, "-o", folder.path().string(), "--type", "indexed", "--layers", "none"});
    EXPECT_EQ(run.status, 1);
    EXPECT_PRED2(Contains, run.err, "composite: type 2 (indexed) is not offered (offered: 0 (rgb))");
    EXPECT_FALSE(std::filesystem::exists(folder / "sample"));  // no empty directory left behind
}

// One fixture per PNG layout: what colour type and depth each pixel type becomes.
struct LayoutCase {
    // Also the name of the document file and so of the output directory: "gray8.psd" is exported
    // into "gray8".
    std::string name;
    // The header of this document later gives the size that the PNG must have and the range of
    // pixels to check.
    psdtest::Document document;
    int colorType;
    int bitDepth;
    // Checks pixel (x, y) of the decoded composite.
    std::function<void(const clitest::DecodedPng&, std::int32_t x, std::int32_t y)> check;
};

// The checks capture their planes by copy, because they run after this function has returned and
// its local planes are gone.
std::vector<LayoutCase> LayoutCases() {
    std::vector<LayoutCase> cases;
    // Eleven pixels in a row do not fill whole bytes: at one bit each they take two bytes with
    // five bits to spare, so a reader or writer that forgets the padding shifts the rows below.
    const psdtest::Plane checker = psdtest::Checker(11, 3);
    cases.push_back({"bitmap", psdtest::CompositeDocument(psdtest::kBitmap, {checker}), PNG_COLOR_TYPE_GRAY, 1,
                     [checker](const clitest::DecodedPng& png, std::int32_t x, std::int32_t y) {
                         // A set bit is black: gray level 0.
                         const std::uint32_t level = checker.At(x, y) ? 0 : 1;
                         // ASSERT macros return from the enclosing function, which must return
                         // void; that is why the checks do.
                         ASSERT_EQ(png.Index(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)), level);
                     }});
    const psdtest::Plane gray = psdtest::Gradient(16, 4, 7, 40);
    cases.push_back({"gray8", psdtest::CompositeDocument(psdtest::kGrayscale, {gray}), PNG_COLOR_TYPE_GRAY, 8,
                     [gray](const clitest::DecodedPng& png, std::int32_t x, std::int32_t y) {
                         ASSERT_EQ(png.Sample(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0),
                                   gray.At(x, y));
                     }});
    // 16-bit gray arrives as 8-bit gray levels (the samples' high bytes).
    const psdtest::Plane gray16 = psdtest::Gradient(16, 4, 3001, 7777, 5, 16);
    cases.push_back({"gray16", psdtest::CompositeDocument(psdtest::kGrayscale, {gray16}), PNG_COLOR_TYPE_GRAY, 8,
                     [gray16](const clitest::DecodedPng& png, std::int32_t x, std::int32_t y) {
                         // Only the high byte is kept, without rounding: 0x12FF becomes 0x12.
                         ASSERT_EQ(png.Sample(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0),
                                   gray16.At(x, y) >> 8u);
                     }});
    const psdtest::Plane indexes = psdtest::Gradient(9, 5, 13, 51);
    cases.push_back({"indexed", psdtest::CompositeDocument(psdtest::kIndexed, {indexes}), PNG_COLOR_TYPE_PALETTE, 8,
                     [indexes](const clitest::DecodedPng& png, std::int32_t x, std::int32_t y) {
                         // Compares colours, not indexes: the document's index is looked up in its
                         // palette and the PNG's index in the PNG's own. The order of the palette
                         // may therefore differ, but not the colour of a pixel.
                         const psdtest::Rgb entry = psdtest::TestPalette()[indexes.At(x, y)];
                         ASSERT_EQ(png.palette.at(png.Index(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))),
                                   (std::array<std::uint8_t, 3>{entry.red, entry.green, entry.blue}));
                     }});
    // The two bytes of 0x1234 differ, so samples written in the wrong byte order would come back
    // as 0x3412.
    const std::vector<psdtest::Plane> rgb16 = {psdtest::Gradient(6, 3, 9000, 101, 5, 16), psdtest::Fill(6, 3, 0x1234, 16),
                                               psdtest::Gradient(6, 3, 1, 30000, 0, 16)};
    cases.push_back({"rgb16", psdtest::CompositeDocument(psdtest::kRGB, rgb16), PNG_COLOR_TYPE_RGB, 16,
                     [rgb16](const clitest::DecodedPng& png, std::int32_t x, std::int32_t y) {
                         for (std::uint32_t c = 0; c < 3; ++c) {
                             ASSERT_EQ(png.Sample(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), c),
                                       rgb16[c].At(x, y));
                         }
                     }});
    // A fourth plane in an RGB document becomes the alpha channel. The colours are expected back
    // unchanged beside it, and the constants 77 and 200 would show up two channels exchanged.
    const std::vector<psdtest::Plane> rgba = {psdtest::Gradient(5, 5, 3, 4), psdtest::Fill(5, 5, 77),
                                              psdtest::Fill(5, 5, 200), psdtest::Gradient(5, 5, 50, 1)};
    cases.push_back({"rgba", psdtest::CompositeDocument(psdtest::kRGB, rgba), PNG_COLOR_TYPE_RGB_ALPHA, 8,
                     [rgba](const clitest::DecodedPng& png, std::int32_t x, std::int32_t y) {
                         for (std::uint32_t c = 0; c < 4; ++c) {
                             ASSERT_EQ(png.Sample(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), c),
                                       rgba[c].At(x, y));
                         }
                     }});
    return cases;
}

// Each pixel type, at a few thread counts and levels.
TEST(ExportPng, EachPixelTypeGetsItsPngLayout) {
    // An entry is either empty, for the defaults, or has jobs and level in this order: the trace
    // text below takes them from positions 1 and 3.
    const std::vector<std::vector<std::string>> settings = {
        {"--jobs", "1", "--level", "0"}, {}, {"--jobs", "2", "--level", "3"}, {"--jobs", "3", "--level", "6"},
        {"--jobs", "16", "--level", "9"}};
    // All pairs of layout and setting are built first, 6 x 5 = 30 runs, so that one loop serves
    // for both. The vector the lambda returns lives as long as the loop.
    for (const auto& [c, setting] : [&] {
             std::vector<std::pair<LayoutCase, std::vector<std::string>>> runs;
             for (const LayoutCase& c : LayoutCases()) {
                 for (const std::vector<std::string>& setting : settings) runs.emplace_back(c, setting);
             }
             return runs;
         }()) {
        SCOPED_TRACE(c.name + " " + (setting.empty() ? "defaults" : setting[1] + " jobs, level " + setting[3]));
        // A new folder for each run: without --force an image left by the run before would be
        // kept, and the new settings would not be tested.
        ScratchFolder folder;
        const std::string file = folder.Write(c.name + ".psd", c.document.Build());
        std::vector<std::string> arguments = {"export", file, "-o", folder.path().string()};
        arguments.insert(arguments.end(), setting.begin(), setting.end());
        const clitest::ToolRun run = RunTool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const clitest::DecodedPng png = clitest::DecodePng(folder / c.name / "composite.png");
        EXPECT_EQ(png.colorType, c.colorType);
        EXPECT_EQ(png.bitDepth, c.bitDepth);
        const psdtest::Header& header = c.document.header;
        // Asserted, not merely expected, because the loops below read the PNG up to the document's
        // size.
        ASSERT_EQ(png.width, header.width);
        ASSERT_EQ(png.height, header.height);
        for (std::int32_t y = 0; y < static_cast<std::int32_t>(header.height); ++y) {
            // A failed check returns only from the check itself, so the loop goes on and further
            // wrong pixels are reported too.
            for (std::int32_t x = 0; x < static_cast<std::int32_t>(header.width); ++x) c.check(png, x, y);
        }
    }
}

// File names come from the image's place, never from a layer's name.
TEST(ExportPng, LayerNamesNeverBecomeFileNames) {
    ScratchFolder folder;
    psdtest::Document doc = psdtest::CompositeDocument(psdtest::kRGB, {psdtest::Fill(4, 4, 1), psdtest::Fill(4, 4, 2),
                                                                         psdtest::Fill(4, 4, 3)});
    psdtest::Layer layer = psdtest::MakeLayer(0, 0, 4, 4, {{0, psdtest::Fill(4, 4, 9)}, {1, psdtest::Fill(4, 4, 9)},
                                                           {2, psdtest::Fill(4, 4, 9)}});
    // Used as a path from out/named, this name would lead to the scratch folder itself, outside
    // the output directory but still inside what the test owns.
    layer.name = "../../escaped";
    doc.layers.layers = {layer};
    const std::string file = folder.Write("named.psd", doc.Build());
    ASSERT_TRUE(std::filesystem::create_directories(folder / "out"));
    const clitest::ToolRun run = RunTool({"export", file, "-o", (folder / "out").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The set is exact: the layer must be there under its number, and nothing may have been added
    // beside it.
    EXPECT_EQ(FilesIn(folder / "out"), (std::set<std::string>{"named/composite.png", "named/layer-000.png", "named/layers.json"}));
}

// An image of several bands (about 2 MiB of rows each) is the same file whatever
// the number of threads (the same pixels at ISA-L's level), and decodes to the
// document's pixels.
TEST(ExportPng, ALargeImageIsTheSameFileWhateverTheJobs) {
    ScratchFolder folder;
    // Makes the pixel function of a channel: a slope of its own plus a small pattern of 0 to 4, so
    // the channels differ and rows do not simply repeat.
    const auto value = [](std::int32_t c) {
        return [c](std::int32_t x, std::int32_t y) { return static_cast<std::uint32_t>((x * (c + 1) + y * 3) / 5 + ((x * 7 + y * 13 + c) % 5)); };
    };
    // 1100 x 1000 pixels of three bytes are 3.3 MB of rows, more than one band, so bands
    // compressed on different threads have to be joined.
    const std::vector<psdtest::Plane> planes = {psdtest::FromFunction(1100, 1000, 8, value(0)),
                                                psdtest::FromFunction(1100, 1000, 8, value(1)),
                                                psdtest::FromFunction(1100, 1000, 8, value(2))};
    const std::string file = folder.Write("large.psd", psdtest::CompositeDocument(psdtest::kRGB, planes).Build());
    // ISA-L (levels 2-3) has been seen to give other, equally valid bytes now
    // and then under load: there the pixels are compared, elsewhere the bytes.
    for (const std::string level : {"1", "2", "4"}) {
        // The bytes of the single-job run at this level. It starts empty again for each level,
        // since other levels may well compress to other bytes.
        std::vector<std::uint8_t> first;
        for (const std::string jobs : {"1", "2", "9"}) {
            SCOPED_TRACE("level " + level + ", " + jobs + " jobs");
            // A directory for each pair of level and jobs, so that no run finds the image of
            // another and keeps it.
            const std::filesystem::path out = folder / ("out-" + level + "-" + jobs);
            const clitest::ToolRun run = RunTool({"export", file, "-o", out.string(), "--jobs", jobs, "--level", level});
            ASSERT_EQ(run.status, 0) << run.err;
            const std::vector<std::uint8_t> bytes = clitest::ReadBytes(out / "large" / "composite.png");
            // Decoding the first run is enough where the bytes are compared, since equal bytes
            // mean equal pixels. Level 2 has no byte comparison, so each of its runs is decoded.
            if (first.empty() || level == "2") {
                const clitest::DecodedPng png = clitest::DecodePng(out / "large" / "composite.png");
                ASSERT_EQ(png.height, 1000u);
                for (std::uint32_t y = 0; y < png.height; ++y) {
                    for (std::uint32_t x = 0; x < png.width; ++x) {
                        for (std::uint32_t c = 0; c < 3; ++c) {
                            ASSERT_EQ(png.Sample(x, y, c), planes[c].At(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
                        }
                    }
                }
            }
            // Has to come after the decoding above, which takes an empty first as the sign of the
            // first run.
            if (first.empty()) first = bytes;
            if (level != "2") {
                EXPECT_EQ(bytes, first);
            }
        }
    }
}

// Images decoded on several workers reach their files and messages in image
// order, PNG and PAM files alike: the same files, the same lines on standard
// output and the same one failure, whatever the number of threads; the images
// after the failing one are still written.
TEST(ExportPng, ImagesDecodedConcurrentlyKeepTheirOrder) {
    // One layer is made undecodable in the middle of the document. The expected output is written
    // out beforehand and must be met word for word at each number of jobs.
    ScratchFolder folder;
    constexpr std::int32_t kW = 160, kH = 120;
    // A different pattern for each seed, so images or channels that changed places would be
    // noticed. The remainder by 251 keeps the values within a byte.
    const auto plane = [](std::int32_t seed) {
        return psdtest::FromFunction(kW, kH, 8, [seed](std::int32_t x, std::int32_t y) {
            return static_cast<std::uint32_t>((x * (seed + 3) + y * (seed + 1) + seed * 37) % 251);
        });
    };
    psdtest::Document doc = psdtest::CompositeDocument(psdtest::kRGB, {plane(0), plane(1), plane(2)});
    constexpr int kLayers = 9, kRefused = 4;
    for (int i = 0; i < kLayers; ++i) {
        // Seeds 0 to 2 belong to the composite, and layer i takes 3i + 3 to 3i + 5, so no two
        // planes in the document share a seed.
        doc.layers.layers.push_back(
            psdtest::MakeLayer(0, 0, kH, kW, {{0, plane(3 * i + 3)}, {1, plane(3 * i + 4)}, {2, plane(3 * i + 5)}}));
    }
    // The channel's data is sound but is labelled with compression 7, which the tool does not
    // know. Only decoding this layer fails; the document itself still opens.
    doc.layers.layers[kRefused].channels[1] =
        psdtest::RawChannel(1, psdtest::ChannelData(plane(0), psdtest::Coding::Raw, std::uint16_t{7}));
    const std::string file = folder.Write("many.psd", doc.Build());
    const std::filesystem::path out = folder / "out";
    const std::string expectedErr = "psd30: " + file +
                                    ": layer 4: channel of unknown compression 7 in layer 4 is not supported\n";

    for (const std::string format : {"png", "pam"}) {
        // The order is the composite, the layers by number without the refused one, then
        // layers.json. The single digit after "layer-00" is enough while there are at most ten
        // layers.
        std::string expectedOut = (out / "many" / ("composite." + format)).string() + "\n";
        for (int i = 0; i < kLayers; ++i) {
            if (i != kRefused) expectedOut += (out / "many" / ("layer-00" + std::to_string(i) + "." + format)).string() + "\n";
        }
        expectedOut += (out / "many" / "layers.json").string() + "\n";
        // The files of the one-job run in this format, by name. The later runs must give the same
        // names and the same bytes, layers.json included.
        std::map<std::string, std::vector<std::uint8_t>> first;
        for (const std::string jobs : {"1", "2", "8", "16"}) {
            SCOPED_TRACE(format + ", " + jobs + " jobs");
            // Files left from the run before would be kept and not printed, so the expected lines
            // would be missing.
            std::filesystem::remove_all(out);
            const clitest::ToolRun run = RunTool({"export", file, "-o", out.string(), "--jobs", jobs, "--format", format});
            // The refused layer alone makes the status 1, although all the other files are
            // written.
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, expectedOut);
            EXPECT_EQ(run.err, expectedErr);
            std::map<std::string, std::vector<std::uint8_t>> files;
            for (const std::string& name : FilesIn(out / "many")) files[name] = clitest::ReadBytes(out / "many" / name);
            // Pixels are checked once, for the first PNG run; the comparison of bytes carries the
            // result over to the other job counts. The lines must stay ahead of the one that fills
            // first.
            if (first.empty() && format == "png") {
                const clitest::DecodedPng png = clitest::DecodePng(out / "many" / "layer-005.png");
                ASSERT_EQ(png.width, static_cast<std::uint32_t>(kW));
                // Channel 1 of layer 5 has the seed 3 * 5 + 4 = 19. At (7, 5) that gives (7 * 22 +
                // 5 * 20 + 19 * 37) % 251 = 957 % 251 = 204.
                EXPECT_EQ(png.Sample(7, 5, 1), plane(19).At(7, 5));
            }
            if (first.empty()) first = files;
            EXPECT_EQ(files, first);
        }
    }
}

// A write that fails part-way (here a file size limit; a full disk alike) is
// reported, and no partial file stays under the final name: in the first band,
// and in a later one, after the bands before it were written.
TEST(ExportPng, AFailedWriteLeavesNoPartialFile) {
    // A hash of position and channel, the same in each run. The unsigned products wrap by design,
    // and the shift by 24 takes the top byte of the last product, so the values span 0 to 255.
    const auto noise = [](std::int32_t c) {
        return [c](std::int32_t x, std::int32_t y) {
            std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                              static_cast<std::uint32_t>(c) * 83492791u;
            h ^= h >> 13;
            return h * 0x5bd1e995u >> 24;
        };
    };
    struct Case {
        std::int32_t width, height;
        // The largest file the tool may write, in bytes. The small image needs 400 * 300 * 3 =
        // 360000 bytes against 65536, so its first band already fails. The large one needs 3360000
        // against 2662400: its first band fits and the second goes over.
        std::uint64_t limit;
    };
    // Noise does not compress: 1400 x 800 is two bands, the first some 2.1 MB.
    for (const Case c : {Case{400, 300, 64 * 1024}, Case{1400, 800, 2600 * 1024}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The document is written by the test itself, before the limited run, so the limit touches
        // only what the tool writes.
        ScratchFolder folder;
        const std::string file = folder.Write(
            "noise.psd", psdtest::CompositeDocument(psdtest::kRGB, {psdtest::FromFunction(c.width, c.height, 8, noise(0)),
                                                                   psdtest::FromFunction(c.width, c.height, 8, noise(1)),
                                                                   psdtest::FromFunction(c.width, c.height, 8, noise(2))})
                             .Build());
        const std::filesystem::path target = folder / "out" / "noise" / "composite.png";
        const clitest::ToolRun run =
            clitest::RunToolWithFileSizeLimit({"export", file, "-o", (folder / "out").string()}, c.limit);
        EXPECT_EQ(run.status, 1);
        // EFBIG is the error of a write beyond the file size limit. Its text is taken from
        // strerror because the wording differs between systems.
        EXPECT_EQ(run.err, "psd30: " + file + ": composite: cannot write " + target.string() + ": " + std::strerror(EFBIG) + "\n");
        EXPECT_FALSE(std::filesystem::exists(target));
        // An empty set also rules out a leftover under a temporary name, and a layers.json that
        // would list an image that is not there.
        EXPECT_EQ(FilesIn(folder / "out" / "noise"), std::set<std::string>{});
    }
}

}  // namespace
