// psd30 export --format pam: every PAM the tool writes is read back by another
// program (ImageMagick) to the pixels of the same image exported as PNG.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "cli/platform/Sha256.h"
#include "tests/cli/PngReader.h"
#include "tests/cli/SampleDocument.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::RunTool;
using clitest::ScratchFolder;

using Rgba16 = std::vector<std::uint16_t>;  // red, green, blue, alpha for each pixel, rows in order

// The ImageMagick converter on the path, if any (a program of that name that is not ImageMagick is passed by).
std::optional<std::string> FindImageMagick() {
    // getenv gives null when PATH is unset; the empty string then yields no directories, and the
    // result is nullopt.
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        // The directory's place in PATH counts before the name: "convert" in an earlier directory
        // wins over "magick" in a later one.
        for (const char* name : {"magick", "convert"}) {
            const std::filesystem::path program = std::filesystem::path(directory) / name;
            if (!std::filesystem::exists(program)) continue;
            // The pipeline's status is grep's, so zero means that the version line was found, not
            // merely that the program ran.
            const std::string probe = "'" + program.string() + "' -version 2>/dev/null | grep -q '^Version: ImageMagick'";
            if (std::system(probe.c_str()) == 0) return program.string();
        }
    }
    return std::nullopt;
}

// The image as ImageMagick reads it, in 16-bit RGBA; nothing when it cannot.
std::optional<Rgba16> ReadWithImageMagick(const std::string& program, const std::filesystem::path& image,
                                          const std::filesystem::path& scratch) {
    // The rgba: output is bare samples without a header. Fixing the depth at 16 and the order at
    // high byte first lets the bytes be joined below in the same way on every machine.
    const std::string command = "'" + program + "' '" + image.string() + "' -depth 16 -endian MSB rgba:'" +
                                scratch.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    const std::vector<std::uint8_t> bytes = clitest::ReadBytes(scratch);
    // Two bytes make a sample and four samples a pixel: an 11 by 3 image gives 264 bytes and 132
    // samples.
    Rgba16 samples(bytes.size() / 2);
    // High byte first: 0x12 then 0x34 becomes 0x1234.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return samples;
}

// A sample of `depth` bits scaled to 16.
std::uint16_t To16(std::uint32_t value, int depth) {
    // Multiplying first keeps the division exact for depths 1, 2, 4, 8 and 16, whose largest
    // values all divide 65535: at 8 bits 200 becomes 200 * 257 = 51400. The largest product, 65535
    // * 65535, still fits in 32 unsigned bits.
    return static_cast<std::uint16_t>(value * 65535u / ((1u << depth) - 1u));
}

// The PNG's pixels in 16-bit RGBA, read with the tests' own decoder.
Rgba16 PngAsRgba16(const clitest::DecodedPng& png) {
    Rgba16 samples;
    for (std::uint32_t y = 0; y < png.height; ++y) {
        for (std::uint32_t x = 0; x < png.width; ++x) {
            // Alpha starts opaque, so colour types without an alpha channel need no case of their
            // own.
            std::array<std::uint16_t, 4> rgba{0, 0, 0, 65535};
            const int depth = png.bitDepth;
            switch (png.colorType) {
            case PNG_COLOR_TYPE_PALETTE: {
                const auto& entry = png.palette.at(png.Index(x, y));
                // Palette entries have 8 bits a channel however few bits the index has, so
                // png.bitDepth would be the wrong scale here.
                for (int c = 0; c < 3; ++c) rgba[static_cast<std::size_t>(c)] = To16(entry[static_cast<std::size_t>(c)], 8);
                break;
            }
            case PNG_COLOR_TYPE_GRAY:
            case PNG_COLOR_TYPE_GRAY_ALPHA: {
                // Below 8 bits several pixels share a byte, so the level is read with Index, as a
                // palette index is.
                const std::uint32_t level = depth < 8 ? png.Index(x, y) : png.Sample(x, y, 0);
                rgba[0] = rgba[1] = rgba[2] = To16(level, depth);
                if (png.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) rgba[3] = To16(png.Sample(x, y, 1), depth);
                break;
            }
            default:
                // RGB fills three entries and keeps the opaque alpha; RGBA fills all four.
                for (std::uint32_t c = 0; c < png.Channels(); ++c) rgba[c] = To16(png.Sample(x, y, c), depth);
            }
            // Pixels are appended row by row, the order of ImageMagick's raw output, so the two
            // vectors can be compared whole.
            samples.insert(samples.end(), rgba.begin(), rgba.end());
        }
    }
    return samples;
}

// The name becomes the PSD's file name, and so also the name of the folder the tool writes its
// images to.
struct PamCase {
    std::string name;
    psdtest::Document document;
};

std::vector<PamCase> PamCases() {
    std::vector<PamCase> cases;
    // Eleven pixels are not a whole number of bytes at one bit each, so every row ends in a partly
    // used byte.
    cases.push_back({"bitmap", psdtest::CompositeDocument(psdtest::kBitmap, {psdtest::Checker(11, 3)})});
    const psdtest::Plane gray = psdtest::Gradient(16, 4, 7, 40);
    psdtest::Document grayLayers = psdtest::CompositeDocument(psdtest::kGrayscale, {gray});
    // The rectangle is top 1, left 2, bottom 4, right 12, hence planes of 10 by 3. Channel -1 is
    // the layer's transparency, which adds an image with alpha to this gray document.
    grayLayers.layers.layers.push_back(
        psdtest::MakeLayer(1, 2, 4, 12, {{-1, psdtest::Gradient(10, 3, 30, 60)}, {0, psdtest::Gradient(10, 3, 200, 5)}}));
    cases.push_back({"gray8", grayLayers});
    cases.push_back({"gray16", psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Gradient(16, 4, 3001, 7777, 5, 16)})});
    cases.push_back({"indexed", psdtest::CompositeDocument(psdtest::kIndexed, {psdtest::Gradient(9, 5, 13, 51)})});
    // The two bytes of 0x1234 differ, so samples written in the wrong byte order would read as
    // 0x3412 and fail the comparison.
    cases.push_back({"rgb16", psdtest::CompositeDocument(psdtest::kRGB, {psdtest::Gradient(6, 3, 9000, 101, 5, 16),
                                                                         psdtest::Fill(6, 3, 0x1234, 16),
                                                                         psdtest::Gradient(6, 3, 1, 30000, 0, 16)})});
    cases.push_back({"rgba", psdtest::CompositeDocument(psdtest::kRGB, {psdtest::Gradient(5, 5, 3, 4), psdtest::Fill(5, 5, 77),
                                                                        psdtest::Fill(5, 5, 200), psdtest::Gradient(5, 5, 50, 1)})});
    cases.push_back({"sample", sample::SampleDocument()});  // RGB, and RGBA layers
    return cases;
}

// Each pixel type (the automatic choice, and each type the module offers for
// the gray, indexed and bitmap documents): the PAM is readable and shows what the PNG shows.
TEST(ExportPam, OtherProgramsReadEveryPixelType) {
    const std::optional<std::string> magick = FindImageMagick();
    if (!magick) GTEST_SKIP() << "ImageMagick is not installed (Debian: imagemagick): PAM files not read back";
    for (const PamCase& c : PamCases()) {
        for (const std::string type : {"auto", "native", "rgb", "rgba", "indexed", "rgb48", "bits1"}) {
            SCOPED_TRACE(c.name + ", --type " + type);
            // A scratch folder for each combination keeps the files of one type from being listed
            // and compared under the next.
            ScratchFolder folder;
            const std::string file = folder.Write(c.name + ".psd", c.document.Build());
            const clitest::ToolRun png = RunTool({"export", file, "-o", (folder / "png").string(), "--type", type});
            const clitest::ToolRun pam =
                RunTool({"export", file, "-o", (folder / "pam").string(), "--type", type, "--format", "pam"});
            // Not every type need suit every document. Where the PNG export is refused, the PAM
            // export must end with the same status; only "auto" has to succeed for all the
            // documents.
            ASSERT_EQ(pam.status, png.status) << pam.err;
            if (type == "auto") {
                ASSERT_EQ(pam.status, 0) << pam.err;
            }
            // Counts the pairs compared, since the loop below would pass without checking anything
            // if no PNG were found.
            int compared = 0;
            for (const std::string& name : clitest::FilesIn(folder / "png" / c.name)) {
                // The folder also holds files that are not images, such as layers.json.
                if (!name.ends_with(".png")) continue;
                SCOPED_TRACE(name);
                // Drops the four characters of ".png": "composite.png" gives "composite", the stem
                // its PAM shares.
                const std::string stem = name.substr(0, name.size() - 4);
                const std::optional<Rgba16> read =
                    ReadWithImageMagick(*magick, folder / "pam" / c.name / (stem + ".pam"), folder / "read.rgba");
                // Stops here on failure, because the next line dereferences the optional.
                ASSERT_TRUE(read.has_value()) << "ImageMagick cannot read " << stem << ".pam";
                EXPECT_EQ(*read, PngAsRgba16(clitest::DecodePng(folder / "png" / c.name / name)));
                ++compared;
            }
            // The other types may be refused for a document, leaving nothing to compare.
            if (type == "auto") {
                EXPECT_GT(compared, 0);
            }
        }
    }
}

// CMYK, which PNG cannot hold: ImageMagick reads back the very samples the module delivered (digest's rows).
TEST(ExportPam, OtherProgramsReadCmyk) {
    const std::optional<std::string> magick = FindImageMagick();
    if (!magick) GTEST_SKIP() << "ImageMagick is not installed (Debian: imagemagick): PAM files not read back";
    ScratchFolder folder;
    const std::string file = folder.Write(
        "cmyk.psd", psdtest::CompositeDocument(psdtest::kCMYK, {psdtest::Gradient(7, 5, 3, 30), psdtest::Fill(7, 5, 90),
                                                               psdtest::Gradient(7, 5, 200, 7), psdtest::Fill(7, 5, 12)})
                        .Build());
    const clitest::ToolRun pam =
        RunTool({"export", file, "-o", folder.path().string(), "--type", "cmyk", "--format", "pam"});
    ASSERT_EQ(pam.status, 0) << pam.err;
    // Raw CMYK at 8 bits is four bytes a pixel with no header, so the 7 by 5 image gives 140
    // bytes, which are hashed just as they are.
    const std::string command = "'" + *magick + "' '" + (folder / "cmyk" / "composite.pam").string() + "' -depth 8 cmyk:'" +
                                (folder / "read.cmyk").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "ImageMagick cannot read composite.pam";
    psd30::Sha256 read;
    read.Update(clitest::ReadBytes(folder / "read.cmyk"));

    const clitest::ToolRun digest = RunTool({"digest", file, "--type", "cmyk"});
    ASSERT_EQ(digest.status, 0) << digest.err;
    // The document has no layers, so the first line is the composite's. The fourth tab-separated
    // field is the component count and the last is the hash; at() throws if the output is too
    // short.
    const std::vector<std::string> fields = clitest::Split(clitest::Lines(digest.out).at(0), '\t');
    EXPECT_EQ(fields.at(3), "4");  // delivered as CMYK
    EXPECT_EQ(read.FinishHex(), fields.back());
}

}  // namespace
