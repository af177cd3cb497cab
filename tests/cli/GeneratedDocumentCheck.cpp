/*
 * Runs the command-line tool on a generated document and compares what comes out with rows made
 * afresh from the same shape, so no reference file is kept. A test first writes the document, then
 * hands the returned path and that same shape to the export check, the digest check or both.
 * Neither check reads the shape back from the file: a shape other than the one written would fail
 * as if the tool were wrong. The two checks share no state and can run in either order.
 */
#include "tests/cli/GeneratedDocumentCheck.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "cli/platform/Sha256.h"
#include "tests/cli/PngReader.h"
#include "tests/cli/ToolRunner.h"

namespace psdtest {

// Stands in the shape's own namespace because GoogleTest finds PrintTo by argument-dependent
// lookup; elsewhere it would go unnoticed and parameters would be printed some other way.
void PrintTo(const LargeDocumentShape& shape, std::ostream* out) {
    *out << (shape.version == Version::Psb ? "psb " : "psd ") << shape.width << " x " << shape.height;
}

}  // namespace psdtest

namespace clitest {
namespace {

std::string Describe(const psdtest::LargeDocumentShape& shape) {
    std::ostringstream text;
    PrintTo(shape, &text);
    return text.str();
}

// The first sample where the rows differ (they are the same size).
std::size_t FirstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // Equal rows would give their size, which is no valid index, so the caller asks only after
    // memcmp has found a difference.
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}

}  // namespace

std::filesystem::path WriteGeneratedDocument(const std::filesystem::path& folder,
                                             const psdtest::LargeDocumentShape& shape) {
    const std::filesystem::path path =
        folder / (shape.version == psdtest::Version::Psb ? "generated.psb" : "generated.psd");
    std::string error;
    // Not an ASSERT, which needs a function returning void: after a failure the path is still
    // returned and the caller goes on.
    EXPECT_TRUE(psdtest::WriteLargeDocument(path.string(), shape, error)) << error;
    return path;
}

void ExpectExportedCompositeIsTheGenerators(const std::filesystem::path& document,
                                            const psdtest::LargeDocumentShape& shape) {
    const ScratchFolder out;
    const ToolRun run = RunTool({"--plugin", PSD_MODULE_PATH, "export", document.string(), "-o", out.path().string(),
                                 "--level", "1", "--quiet"});
    ASSERT_EQ(run.status, 0) << Describe(shape) << ": " << run.err;

    // The export's folder is named after the document without its extension: generated.psb is
    // looked for in generated/composite.png.
    PngRowReader png(out.path() / document.stem() / "composite.png");
    ASSERT_TRUE(png.ok()) << png.error();
    ASSERT_EQ(png.width(), static_cast<std::uint32_t>(shape.width));
    ASSERT_EQ(png.height(), static_cast<std::uint32_t>(shape.height));
    ASSERT_EQ(png.colorType(), PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(png.bitDepth(), 8);
    psdtest::LargeDocumentRows expected(shape.width);
    for (std::int32_t y = 0; y < shape.height; ++y) {
        const std::span<const std::uint8_t> row = png.NextRow();
        ASSERT_FALSE(row.empty()) << png.error();
        const std::span<const std::uint8_t> want = expected.Rgb(y);
        // Must come before the memcmp, which reads row.size() bytes from both spans.
        ASSERT_EQ(row.size(), want.size());
        if (std::memcmp(row.data(), want.data(), row.size()) != 0) {
            const std::size_t at = FirstDifference(row, want);
            // Samples are interleaved as RGB, so index 7 is reported as pixel 2, channel 1.
            FAIL() << Describe(shape) << ": row " << y << " differs first at pixel " << at / 3 << ", channel "
                   << at % 3 << ": " << int{row[at]} << " where the document holds " << int{want[at]};
        }
    }
    EXPECT_TRUE(png.Finish()) << png.error();
}

void ExpectCompositeDigestIsTheGenerators(const std::filesystem::path& document,
                                          const psdtest::LargeDocumentShape& shape) {
    const ToolRun run = RunTool({"--plugin", PSD_MODULE_PATH, "digest", document.string()});
    ASSERT_EQ(run.status, 0) << Describe(shape) << ": " << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    const std::vector<std::string> fields = Split(lines[0], '\t');
    ASSERT_EQ(fields.size(), 12u) << lines[0];
    // Drops the first field, which is not checked, and the last, the digest compared separately
    // below; the ten between must match exactly.
    const std::vector<std::string> format(fields.begin() + 1, fields.end() - 1);
    const std::vector<std::string> rgb = {"composite",
                                          "0",
                                          "0",
                                          std::to_string(shape.width),
                                          std::to_string(shape.height),
                                          std::to_string(std::int64_t{shape.width} * 3),
                                          "3",
                                          "8",
                                          "0",
                                          "-"};
    EXPECT_EQ(format, rgb) << lines[0];
    EXPECT_EQ(fields.back(), GeneratedRgbDigest(shape)) << Describe(shape);
}

std::string GeneratedRgbDigest(const psdtest::LargeDocumentShape& shape) {
    psd30::Sha256 hash;
    psdtest::LargeDocumentRows rows(shape.width);
    // Rows go in from top to bottom with nothing between them, so the hash is that of the whole
    // interleaved image though only one row is asked for at a time.
    for (std::int32_t y = 0; y < shape.height; ++y) hash.Update(rows.Rgb(y));
    return hash.FinishHex();
}

}  // namespace clitest
