// Documents far larger than memory, through the tool as a user runs it under
// the later module: each is written by the streamed generator, exported to PNG
// and read back a row at a time (or digested), every row compared with the
// generator's. Minutes of work and gigabytes of pixels: CTest label "large",
// built only without sanitizers.
#include <gtest/gtest.h>

#include "tests/cli/GeneratedDocumentCheck.h"
#include "tests/cli/ToolRunner.h"

namespace {

using psdtest::LargeDocumentShape;
using psdtest::Version;

class HugeDocumentExport : public testing::TestWithParam<LargeDocumentShape> {};

TEST_P(HugeDocumentExport, CompositePngHoldsEveryRowOfTheDocument) {
    const clitest::ScratchFolder folder;
    const std::filesystem::path document = clitest::WriteGeneratedDocument(folder.path(), GetParam());
    clitest::ExpectExportedCompositeIsTheGenerators(document, GetParam());
}

// 4.8 GB of pixels in 40000 rows, and 1.8 GB in rows of 900000 bytes.
INSTANTIATE_TEST_SUITE_P(Psb, HugeDocumentExport,
                         testing::Values(LargeDocumentShape{Version::Psb, 40000, 40000},
                                         LargeDocumentShape{Version::Psb, 300000, 2000}),
                         [](const testing::TestParamInfo<LargeDocumentShape>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The largest Photoshop document (version 1), 2.7 GB of pixels.
TEST(HugeDocumentDigest, LargestPhotoshopDocumentTransfersEveryRow) {
    const LargeDocumentShape shape{Version::Psd, 30000, 30000};
    const clitest::ScratchFolder folder;
    const std::filesystem::path document = clitest::WriteGeneratedDocument(folder.path(), shape);
    clitest::ExpectCompositeDigestIsTheGenerators(document, shape);
}

}  // namespace
