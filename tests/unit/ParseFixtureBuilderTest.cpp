// The fixture builder that every other test trusts: its PackBits coding and
// the bytes and positions of a small document.
#include <gtest/gtest.h>

#include "tests/support/PackBitsEncoder.h"
#include "tests/unit/ParseHarness.h"

namespace parsetest {
namespace {

TEST(ParseFixtureBuilder, PackBitsRoundTrips) {
    const std::vector<Bytes> rows = {
        {},
        {7},
        {1, 1},
        {1, 1, 1},
        Bytes(128, 9),
        Bytes(129, 9),
        Bytes(300, 4),
        psdtest::Gradient(300, 1, 1, 0).RowBytes(0),
        {1, 2, 2, 2, 3, 4, 4, 5, 5, 5, 5, 6},
    };
    for (const Bytes& row : rows) {
        SCOPED_TRACE(row.size());
        const Bytes coded = psdtest::PackBitsEncode(row);
        EXPECT_EQ(psdtest::PackBitsDecode(coded), row);
        EXPECT_EQ(psdtest::PackBitsDecode(psdtest::PackBitsEncodeLiteral(row)), row);
        for (std::size_t i = 0; i < coded.size();) {  // no run longer than 128 bytes
            const std::uint8_t header = coded[i];
            ASSERT_NE(header, 128);
            i += header < 128 ? std::size_t{header} + 2 : 2;
        }
    }
    EXPECT_EQ(Hex(psdtest::PackBitsEncode(Bytes(5, 0xFF))), "FC FF");
    EXPECT_EQ(Hex(psdtest::PackBitsEncode(Bytes{1, 2})), "01 01 02");
}

TEST(ParseFixtureBuilder, PlanesPackBitsAndWideSamples) {
    EXPECT_EQ(Hex(psdtest::Checker(10, 1).RowBytes(0)), "55 40");
    EXPECT_EQ(Hex(psdtest::Gradient(2, 1, 0x0102, 0, 0xFFFF, 16).RowBytes(0)), "FF FF 01 01");
}

TEST(ParseFixtureBuilder, ADocumentsBytesAndLayout) {
    psdtest::Document document = psdtest::CompositeDocument(
        psdtest::kRGB, {psdtest::Fill(5, 2, 1), psdtest::Fill(5, 2, 2), psdtest::Fill(5, 2, 3)},
        psdtest::Coding::PackBits);
    document.layers.layers = {psdtest::MakeLayer(0, 0, 1, 1, {{0, psdtest::Fill(1, 1, 9)}})};
    psdtest::Layout layout;
    const Bytes bytes = document.Build(&layout);
    EXPECT_EQ(Hex(Bytes(bytes.begin(), bytes.begin() + 26)),
              "38 42 50 53 00 01 00 00 00 00 00 00 00 03 00 00 00 02 00 00 00 05 00 08 00 03");
    EXPECT_EQ(layout.resourcesStart, 30u);
    EXPECT_EQ(layout.layerSectionStart, 38u);
    EXPECT_EQ(layout.layerRecordsStart, 38u + 6);
    EXPECT_EQ(layout.compositeStart, layout.layerSectionStart + layout.layerSectionLength);
    // The composite: code 1, six row counts of 2, then "FC 01" × 2, "FC 02" × 2, "FC 03" × 2.
    EXPECT_EQ(Hex(Bytes(bytes.begin() + layout.compositeStart, bytes.end())),
              "00 01 00 02 00 02 00 02 00 02 00 02 00 02 FC 01 FC 01 FC 02 FC 02 FC 03 FC 03");
    // The layer's channel: code 0 and one raw byte, right after the record.
    EXPECT_EQ(Hex(Bytes(bytes.begin() + layout.layerDataStart, bytes.begin() + layout.layerDataStart + 3)),
              "00 00 09");
    EXPECT_EQ(layout.size, bytes.size());
}

}  // namespace
}  // namespace parsetest
