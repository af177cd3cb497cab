// The document's pattern blocks: each pattern's fields and channels read,
// its rows decoded into a tile of the working colour space, and damaged
// blocks refused with the place of the fault.
#include <gtest/gtest.h>

#include <vector>

#include "document/PatternParse.h"
#include "render/effects/PatternTiles.h"
#include "tests/support/PatternBytes.h"

namespace {

using psdtest::PatternBytes;
using psdtest::PatternPixels;

// Red, green / blue, white; 2 x 2.
PatternPixels Checks(bool packBits = false) {
    return {"id-checks", 3, 2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}}, packBits};
}

TEST(PatternParseTest, ReadsEachPatternAndDecodesItsRows) {
    for (const bool packBits : {false, true}) {
        SCOPED_TRACE(packBits);
        PatternPixels gray{"id-gray", 1, 3, 1, {{0, 51, 255}, {255, 0, 255}}, packBits};  // with transparency
        const PatternBytes block = PatternBytes().Add(Checks(packBits)).Add(gray);
        std::vector<PatternRecord> patterns;
        ASSERT_FALSE(ParsePatterns(block.bytes, patterns).has_value());
        ASSERT_EQ(patterns.size(), 2u);
        EXPECT_EQ(patterns[0].id, "id-checks");
        EXPECT_EQ(patterns[0].name, "P");
        EXPECT_EQ(patterns[0].width, 2);
        EXPECT_EQ(patterns[0].channels.size(), 3u);
        std::vector<float> tile;
        ASSERT_TRUE(DecodePatternTile(patterns[0], WorkForm{ColourSpace::Rgb, 8}, tile));
        ASSERT_EQ(tile.size(), 16u);
        EXPECT_EQ((std::vector<float>(tile.begin() + 4, tile.begin() + 8)), (std::vector<float>{0, 1, 0, 1}));
        EXPECT_EQ((std::vector<float>(tile.begin() + 12, tile.end())), (std::vector<float>{1, 1, 1, 1}));
        // A gray pattern replicated into RGB, its next channel its alpha.
        ASSERT_TRUE(DecodePatternTile(patterns[1], WorkForm{ColourSpace::Rgb, 8}, tile));
        EXPECT_FLOAT_EQ(tile[4], 0.2f);
        EXPECT_FLOAT_EQ(tile[6], 0.2f);
        EXPECT_FLOAT_EQ(tile[7], 0.0f);
        EXPECT_FLOAT_EQ(tile[11], 1.0f);
    }
}

TEST(PatternParseTest, TilesOnlyWhereTheModeAndDepthGoIntoTheDocument) {
    std::vector<PatternRecord> patterns;
    const PatternBytes block = PatternBytes().Add(Checks());
    ASSERT_FALSE(ParsePatterns(block.bytes, patterns).has_value());
    std::vector<float> tile;
    EXPECT_FALSE(DecodePatternTile(patterns[0], WorkForm{ColourSpace::Cmyk, 8}, tile));
    EXPECT_FALSE(DecodePatternTile(patterns[0], WorkForm{ColourSpace::Gray, 8}, tile));
    EXPECT_FALSE(DecodePatternTile(patterns[0], WorkForm{ColourSpace::Rgb, 32}, tile));  // linear floats wanted
    EXPECT_TRUE(DecodePatternTile(patterns[0], WorkForm{ColourSpace::Rgb, 16}, tile));
    EXPECT_FALSE(DecodePatternTile(patterns[0], WorkForm{ColourSpace::Rgb, 8, true}, tile));  // a Lab document
    std::vector<PatternRecord> lab;
    const PatternBytes labBlock = PatternBytes().Add({"lab", 9, 1, 1, {{255}, {128}, {0}}});  // outlives its records
    ASSERT_FALSE(ParsePatterns(labBlock.bytes, lab).has_value());
    ASSERT_TRUE(DecodePatternTile(lab[0], WorkForm{ColourSpace::Rgb, 8, true}, tile));
    EXPECT_EQ(tile, (std::vector<float>{1, 128 / 255.0f, 0, 1}));  // L, a and b as stored
    EXPECT_FALSE(DecodePatternTile(lab[0], WorkForm{ColourSpace::Rgb, 8}, tile));
    patterns[0].channels.pop_back();  // no blue
    EXPECT_FALSE(DecodePatternTile(patterns[0], WorkForm{ColourSpace::Rgb, 8}, tile));
}

TEST(PatternParseTest, PackBitsRowsThatRunShortDoNotDecode) {
    PatternBytes block = PatternBytes().Add(Checks(true));
    std::vector<PatternRecord> patterns;
    ASSERT_FALSE(ParsePatterns(block.bytes, patterns).has_value());
    PatternChannel& red = patterns[0].channels[0];
    const std::vector<std::uint8_t> counts = {0, 3, 0, 2};  // the second row's count one byte short
    red.rowCounts = counts;
    std::vector<float> tile;
    EXPECT_FALSE(DecodePatternTile(patterns[0], WorkForm{ColourSpace::Rgb, 8}, tile));
}

// Offsets into the block of one pattern: its length 0, version 4, mode 8,
// point 12, name 16 (2 units), id 24 ("id-checks", 10 bytes), list version
// 34, list length 38, list rectangle 42, count 58, first array's flag 62,
// length 66, depth 70, rectangle 74, depth again 90, compression 92, rows 93.
struct Damage {
    const char* what;
    std::size_t at;      // into the block
    std::uint8_t value;  // the byte written there
    Failure cause;
};

TEST(PatternParseTest, DamagedBlocksAreRefusedAtTheirFault) {
    const Damage damages[] = {
        {"pattern version", 7, 2, Failure::kBadDescriptor},
        {"list version", 37, 1, Failure::kBadDescriptor},
        {"pattern length past the block", 0, 0x7F, Failure::kTruncated},
        {"list length past the pattern", 38, 0x7F, Failure::kTruncated},
        {"empty list rectangle", 57, 0, Failure::kBadDescriptor},
        {"channel depth", 73, 7, Failure::kBadDescriptor},
        {"depths that differ", 91, 16, Failure::kBadDescriptor},
        {"channel rectangle not the list's", 89, 3, Failure::kBadDescriptor},
        {"compression", 92, 2, Failure::kBadDescriptor},
        {"array length past the list", 66, 0x7F, Failure::kTruncated},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        PatternBytes block = PatternBytes().Add(Checks());
        block.bytes[damage.at] = damage.value;
        std::vector<PatternRecord> patterns;
        const auto failure = ParsePatterns(block.bytes, patterns);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->cause, damage.cause);
        EXPECT_LE(failure->offset, block.bytes.size());
        EXPECT_TRUE(patterns.empty());
    }
    // Cut anywhere past a length: refused, never read past the end.
    const PatternBytes whole = PatternBytes().Add(Checks());
    for (std::size_t size = 4; size < whole.bytes.size() - 3; ++size) {  // fewer than 4: no pattern
        std::vector<PatternRecord> patterns;
        const std::vector<std::uint8_t> cut(whole.bytes.begin(), whole.bytes.begin() + std::ptrdiff_t(size));
        EXPECT_TRUE(ParsePatterns(cut, patterns).has_value()) << size;
    }
}

}  // namespace
