// ReadChannelRow: 1-, 8- and 16-bit rows, raw and PackBits, CMYK ink
// inversion, rows whose coded bytes end early, and read failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/PixelsHarness.h"

namespace {

using pixeltest::Bytes;
using pixeltest::Harness;

// Decodes small hand-coded channel rows and compares the samples with worked-out results. The
// table holds the coded bytes, row form and expected samples; the first test feeds each entry to
// ReadChannelRow through a Harness stream and reads the result through the pointer the call sets.
// The second test gives the stream too few bytes.
struct Case {
    std::string name;
    std::int16_t depth;
    std::uint16_t compression;
    bool ink;
    std::uint8_t sampleBytes;
    Bytes stored;
    std::int32_t width;
    Bytes samples;
};

// A clear bit decodes to 1: 0xA0 begins 1, 0, 1, so three pixels give 0, 1, 0. PackBits 0xFD
// repeats the next byte four times, and 0x02 copies three bytes. Bytes missing from a short row
// count as 0 before inversion, which is why they show as 1 in bit rows and 0xFF in ink rows.
std::vector<Case> Cases() {
    return {
        {"1-bit raw", 1, 0, false, 1, {0xA0}, 3, {0, 1, 0}},
        {"1-bit of width 10 ignores the low bits", 1, 0, false, 1, {0x00, 0x7F}, 10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"1-bit PackBits", 1, 1, false, 1, {0xFF, 0x0F}, 16, {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}},
        {"1-bit PackBits ending early: clear bits", 1, 1, false, 1, {0x00, 0x00}, 12, Bytes(12, 1)},
        {"8-bit raw", 8, 0, false, 1, {0x00, 0xFF, 0x10}, 3, {0x00, 0xFF, 0x10}},
        {"8-bit raw ink", 8, 0, true, 1, {0x00, 0xFF, 0x10}, 3, {0xFF, 0x00, 0xEF}},
        {"8-bit PackBits ink", 8, 1, true, 1, {0xFD, 0x20}, 4, {0xDF, 0xDF, 0xDF, 0xDF}},
        {"8-bit PackBits ending early", 8, 1, false, 1, {0x02, 1, 2, 3}, 6, {1, 2, 3, 0, 0, 0}},
        {"8-bit PackBits ending early, ink", 8, 1, true, 1, {0x00, 0x05}, 3, {0xFA, 0xFF, 0xFF}},
        {"16-bit raw high bytes", 16, 0, false, 1, {0x12, 0x34, 0xAB, 0xCD}, 2, {0x12, 0xAB}},
        {"16-bit raw ink", 16, 0, true, 1, {0x12, 0x34, 0xAB, 0xCD}, 2, {0xED, 0x54}},
        {"16-bit PackBits high bytes", 16, 1, false, 1, {0xFD, 0x80}, 2, {0x80, 0x80}},
        {"16-bit raw wide", 16, 0, false, 2, {0x12, 0x34, 0xAB, 0xCD}, 2, {0x34, 0x12, 0xCD, 0xAB}},
        {"16-bit PackBits wide ending early", 16, 1, false, 2, {0x02, 0x01, 0x02, 0x03}, 3, {0x02, 0x01, 0x00, 0x03, 0, 0}},
    };
}

TEST(PixelsRowDecodeTest, RowsBecomeSamples) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Harness h;
        Bytes stream = c.stored;
        // The position check below fails if the decoder consumes this byte too.
        stream.push_back(0x99);  // the next row's first byte
        h.UseBytes(stream);
        const RowSampleForm form{PS30RowDecoder(c.compression), c.depth, c.sampleBytes, c.ink};
        // Filled with 0xCC so that the zeros expected after short data must have been written by
        // the decoder.
        Bytes packed(64, 0xCC), samples(64, 0xCC);
        const std::uint8_t* out = nullptr;
        ASSERT_EQ(ReadChannelRow(h.stream(), form, packed.data(), samples.data(),
                                 static_cast<std::uint32_t>(c.stored.size()), c.width, &out),
                  kKroOk);
        EXPECT_EQ(Bytes(out, out + c.samples.size()), c.samples);
        EXPECT_EQ(h.Position(), c.stored.size());
        EXPECT_EQ(h.Finish(), "");
    }
}

TEST(PixelsRowDecodeTest, ReadFailureLeavesTheSamplesAlone) {
    Harness h;
    // Three bytes for a raw row of four, so the read cannot be satisfied.
    h.UseBytes({1, 2, 3});
    const RowSampleForm form{PS30RowDecoder(0), 8, 1, false};
    Bytes packed(8, 0), samples(8, 0x5A);
    const std::uint8_t* out = nullptr;
    EXPECT_EQ(ReadChannelRow(h.stream(), form, packed.data(), samples.data(), 4, 4, &out), kKroErr_ReadFailed);
    EXPECT_EQ(samples, Bytes(8, 0x5A));
    EXPECT_EQ(h.Finish(), "");
}

}  // namespace
