// Colour-mode data: indexed palettes turned from planes into triples, duotone
// planes as far as the section reaches, and where the parse goes on.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/ParseHarness.h"

namespace parsetest {
namespace {

using ParseColorMode = ParseTest;

// The section alone: length L, then `data`, then a marker byte after it.
Bytes Section(std::uint32_t length, const Bytes& data) {
    Bytes bytes;
    // The length is written as given, not taken from data, so a test can announce 768 bytes and
    // supply only 500.
    psdtest::PutUInt32(bytes, length);
    psdtest::PutBytes(bytes, data);
    bytes.push_back(0xEE);
    return bytes;
}

// Plane p's byte k is 16 × p + k (so every byte tells its plane and entry).
Bytes NumberedPlanes(std::size_t size) {
    Bytes data(size);
    // Byte 257 is plane 1, entry 1, and gets 16 + 1 = 17. Sums above 255 wrap in the cast, but at
    // the same entry two planes still differ, so mixed-up planes show.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(16 * (i / 256) + i % 256);
    return data;
}

TEST_F(ParseColorMode, PalettePlanesBecomeTriples) {
    // Three planes of 256 bytes: red at 0, green at 256, blue at 512.
    Bytes planes(768, 0);
    const std::uint8_t starts[3][3] = {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}};
    for (int p = 0; p < 3; ++p) std::memcpy(&planes[256 * p], starts[p], 3);
    // Plane p, entry k moves from 256 × p + k to 3 × k + p. The last red thus goes from 255 to
    // 765, while the last blue stays at 767.
    planes[255] = 0xAA;  // last red
    planes[767] = 0xBB;  // last blue
    // The mode must be set before the read, since it decides whether the section becomes a table.
    doc->file.header.colorMode = kMode_Indexed;
    UseBytes(Section(768, planes));
    ASSERT_EQ(doc->ReadColorModeData(stream), kKroOk);
    ASSERT_NE(doc->colorTable, nullptr);
    EXPECT_EQ(Hex(Bytes(doc->colorTable, doc->colorTable + 9)), "10 40 70 20 50 80 30 60 90");
    EXPECT_EQ(doc->colorTable[765], 0xAA);
    EXPECT_EQ(doc->colorTable[767], 0xBB);
    EXPECT_EQ(Position(), 4u + 768u);
    EXPECT_EQ(env.handles().LockedHandles(), 1) << "the table stays locked";
}

TEST_F(ParseColorMode, WhereEachModeContinues) {
    struct Case {
        const char* name;
        std::uint32_t mode;
        std::uint32_t length;
        std::size_t dataBytes;
        // Always 4 + length, even where the bytes read differ: indexed with length 0 reads 768
        // bytes for its table, yet the parse goes on at 4.
        std::uint32_t expectedPosition;
        bool table;
        std::size_t planeBytes[3];  // bytes of each plane taken from the file (duotone)
    };
    // Duotone takes no more than the section holds: 600 bytes fill two planes and 600 - 512 = 88
    // entries of the third, and the rest stays 0. Anything past 768 is skipped.
    const Case cases[] = {
        {"RGB, L 0", kMode_RGB, 0, 0, 4, false, {}},
        {"RGB, L 10", kMode_RGB, 10, 10, 14, false, {}},
        {"grayscale, L 3", kMode_Grayscale, 3, 3, 7, false, {}},
        {"indexed, L 0 still reads 768", kMode_Indexed, 0, 768, 4, true, {256, 256, 256}},
        {"indexed, L 800", kMode_Indexed, 800, 800, 804, true, {256, 256, 256}},
        {"duotone, L 600", kMode_Duotone, 600, 600, 604, true, {256, 256, 88}},
        {"duotone, L 1000", kMode_Duotone, 1000, 1000, 1004, true, {256, 256, 256}},
        {"duotone, L 100", kMode_Duotone, 100, 100, 104, true, {100, 0, 0}},
        {"duotone, L 0", kMode_Duotone, 0, 0, 4, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->file.header.colorMode = c.mode;
        const Bytes data = NumberedPlanes(c.dataBytes);
        UseBytes(Section(c.length, data));
        ASSERT_EQ(doc->ReadColorModeData(stream), kKroOk);
        EXPECT_EQ(Position(), c.expectedPosition);
        // Fatal, as the loops below read through the table pointer.
        ASSERT_EQ(doc->colorTable != nullptr, c.table);
        if (!c.table) continue;
        for (std::size_t p = 0; p < 3; ++p) {
            for (std::size_t k = 0; k < 256; ++k) {
                // The count is tested first, which also keeps the index inside data: with length
                // 100, planes 1 and 2 have count 0 and data[256] is never read.
                const std::uint8_t expected = k < c.planeBytes[p] ? data[256 * p + k] : 0;
                ASSERT_EQ(doc->colorTable[3 * k + p], expected) << "plane " << p << " entry " << k;
            }
        }
    }
    // The cases share one document and the last six each make a table, so one live handle means
    // that each new table replaced the one before.
    EXPECT_EQ(env.handles().LiveHandles(), 1) << "one table at a time";
}

TEST_F(ParseColorMode, AnotherModeReleasesTheTable) {
    doc->file.header.colorMode = kMode_Indexed;
    UseBytes(Section(768, Bytes(768, 1)));
    ASSERT_EQ(doc->ReadColorModeData(stream), kKroOk);
    // The same document now reads a mode without a table; the old palette must go, or later steps
    // could take it for this file's.
    doc->file.header.colorMode = kMode_CMYK;
    UseBytes(Section(0, {}));
    ASSERT_EQ(doc->ReadColorModeData(stream), kKroOk);
    EXPECT_EQ(doc->colorTable, nullptr);
    EXPECT_EQ(doc->colorTableHandle, nullptr);
    EXPECT_EQ(env.handles().LiveHandles(), 0);
}

TEST_F(ParseColorMode, Failures) {
    doc->file.header.colorMode = kMode_Indexed;
    // Three bytes, one short of the four-byte length.
    UseBytes({0, 0, 3});
    EXPECT_EQ(doc->ReadColorModeData(stream), kKroErr_ReadFailed) << "length cut short";

    UseBytes(Section(768, Bytes(500, 1)));
    EXPECT_EQ(doc->ReadColorModeData(stream), kKroErr_ReadFailed) << "palette cut short";

    // Here the data is complete, so only the refused handle can make the read fail.
    env.handles().FailRequest(1);
    UseBytes(Section(768, Bytes(768, 1)));
    EXPECT_EQ(doc->ReadColorModeData(stream), kKroErr_OutOfMemory);
    EXPECT_EQ(doc->colorTable, nullptr);
    EXPECT_EQ(doc->colorTableHandle, nullptr);
    EXPECT_EQ(env.handles().LiveHandles(), 0) << "no table held after an allocation failure";

    doc->file.header.colorMode = kMode_RGB;
    // 4 + 0xFFFFFFFD is 0x100000001, which in 32 bits would wrap to position 1; the read must fail
    // rather than go on from there.
    UseBytes(Section(0xFFFFFFFDu, {}));
    EXPECT_EQ(doc->ReadColorModeData(stream), kKroErr_ReadFailed) << "a section past the last stream position";
}

TEST_F(ParseColorMode, ParsingTwiceHoldsOneTable) {
    psdtest::Document indexed = psdtest::CompositeDocument(psdtest::kIndexed, {psdtest::Gradient(4, 2, 1, 4)});
    ASSERT_EQ(Parse(indexed), kKroOk);
    // The second parse runs on the same document object and must replace the first table, not add
    // to it.
    ASSERT_EQ(Parse(indexed), kKroOk);
    EXPECT_EQ(env.handles().LiveHandles(), 1);
    const auto palette = psdtest::TestPalette();
    // Entry 9 starts at byte 27 and holds red, green, blue in that order.
    EXPECT_EQ(doc->colorTable[3 * 9], palette[9].red);
    EXPECT_EQ(doc->colorTable[3 * 9 + 1], palette[9].green);
    EXPECT_EQ(doc->colorTable[3 * 9 + 2], palette[9].blue);
}

}  // namespace
}  // namespace parsetest
