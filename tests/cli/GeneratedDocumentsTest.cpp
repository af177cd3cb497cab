// The streamed generator's documents at sizes every build handles quickly:
// its rows follow the sample definition, and the tool exports and digests them
// row for row (the same checks HugeDocuments makes at the largest sizes).
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cli/GeneratedDocumentCheck.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/PackBitsEncoder.h"

namespace {

using psdtest::LargeDocumentShape;
using psdtest::Version;

TEST(GeneratedDocuments, RowsFollowTheSampleDefinitionAndCodeAsRunsAndLiterals) {
    // Three whole periods and 123 pixels more, so a row covers the repeating pattern several times
    // and does not stop right at the third period's end.
    constexpr std::int32_t kWidth = 3 * psdtest::kLiteralPeriod + 123;
    psdtest::LargeDocumentRows rows(kWidth);
    // Rows whose first literal stretch begins before pixel 0, at it, and after it.
    for (const std::int32_t y : {0, 1, 221, 222, 4000, 299999}) {
        for (int channel = 0; channel < psdtest::kLargeDocumentChannels; ++channel) {
            const std::span<const std::uint8_t> row = rows.Channel(y, channel);
            for (std::int32_t x = 0; x < kWidth; ++x) {
                ASSERT_EQ(row[static_cast<std::size_t>(x)], psdtest::LargeDocumentSample(x, y, channel))
                    << "pixel " << x << " of row " << y << ", channel " << channel;
            }
            const std::vector<std::uint8_t> coded = psdtest::PackBitsEncode(row);
            // PackBits codes a run of up to 128 equal bytes in two but spends more than a byte on
            // each literal one, so a row stays under a twentieth of its size only if nearly all of
            // it is runs.
            EXPECT_LT(coded.size(), row.size() / 20) << "row " << y;
            // The round trip shows that the small size above was not reached by losing samples.
            EXPECT_EQ(psdtest::PackBitsDecode(coded), std::vector<std::uint8_t>(row.begin(), row.end()));
        }
    }
}

TEST(GeneratedDocuments, ShapesBeyondTheFormatsAreRefused) {
    const clitest::ScratchFolder folder;
    // One past the PSD limit of 30000 on a side, one past the PSB limit of 300000, and an empty
    // side.
    for (const LargeDocumentShape shape : {LargeDocumentShape{Version::Psd, 30001, 1},
                                           LargeDocumentShape{Version::Psb, 1, 300001},
                                           LargeDocumentShape{Version::Psb, 0, 5}}) {
        // Fresh for each shape, so a message left by an earlier refusal cannot satisfy the check
        // that one was given.
        std::string error;
        EXPECT_FALSE(psdtest::WriteLargeDocument((folder / "refused.psb").string(), shape, error));
        EXPECT_FALSE(error.empty());
    }
}

class GeneratedDocumentThroughTheTool : public testing::TestWithParam<LargeDocumentShape> {};

TEST_P(GeneratedDocumentThroughTheTool, ExportsAndDigestsTheGeneratorsRows) {
    const clitest::ScratchFolder folder;
    const std::filesystem::path document = clitest::WriteGeneratedDocument(folder.path(), GetParam());
    // A fatal failure in here returns only from the helper, so the digest is still checked and one
    // run can show both results.
    clitest::ExpectExportedCompositeIsTheGenerators(document, GetParam());
    clitest::ExpectCompositeDigestIsTheGenerators(document, GetParam());
}

// The first PSB would also fit the PSD limits, so the version is seen to come from the shape and
// not from the size. The second has a side of 20000, and the third covers PSD.
INSTANTIATE_TEST_SUITE_P(Shapes, GeneratedDocumentThroughTheTool,
                         testing::Values(LargeDocumentShape{Version::Psb, 3000, 700},
                                         LargeDocumentShape{Version::Psb, 20000, 40},
                                         LargeDocumentShape{Version::Psd, 1500, 2000}));

}  // namespace
