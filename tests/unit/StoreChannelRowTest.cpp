// MulDiv255, StoreChannelRow and FillChannelSpan: each branch, the alpha rule,
// 16-bit components, cuts at the row's end, and lazy row preparation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pixels/ChannelStore.h"
#include "pixels/MulDiv255.h"
#include "pixels/PixelSink.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks how decoded samples are written into an interleaved pixel buffer. The rounding products
// come first, since the later alpha expectations rest on them. Then a small Buffer, filled with a
// known value, is handed as a PixelSink to StoreChannelRow or FillChannelSpan, and the tests
// compare both the bytes that should change and their neighbours. A ChannelStore picks the branch:
// one component, the colour table, black folding or bits. Rows count as prepared except in the
// last test, which starts with none prepared.
TEST(MulDiv255Test, EqualsRoundedProductForEveryPairOfBytes) {
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t b = 0; b < 256; ++b) {
            // Doubling both terms keeps the half exact in integers. For 200 × 100 this is 40255 /
            // 510 = 78, the rounded value of 78.43.
            const std::uint32_t rounded = (2 * a * b + 255) / 510;  // a*b/255 to nearest
            ASSERT_EQ(MulDiv255(a, b), rounded) << a << " x " << b;
        }
    EXPECT_EQ(MulDiv255(200, 100), 78);
    // 127/255 lies just under one half and 128/255 just over it, so these two pairs pin the point
    // where rounding turns.
    EXPECT_EQ(MulDiv255(1, 127), 0);
    EXPECT_EQ(MulDiv255(1, 128), 1);
}

TEST(MulDiv255Test, SixteenBitRule) {
    EXPECT_EQ(MulDiv65535(65535, 65535), 65535);
    EXPECT_EQ(MulDiv65535(65535, 1234), 1234);
    // The quotient is about 16384.25, so the result is 16384; adding 32767, half the divisor
    // rounded down, makes the integer division round to nearest.
    EXPECT_EQ(MulDiv65535(32768, 32768), (32768ull * 32768 + 32767) / 65535);
    EXPECT_EQ(MulDiv65535(0, 65535), 0);
}

// A small pixel buffer with its sink.
struct Buffer {
    Buffer(std::int32_t width, std::int32_t height, std::int32_t components, std::int32_t componentBytes = 1,
           std::uint8_t fill = 0xAA)
        : bytes(static_cast<std::size_t>(width * height * components * componentBytes), fill) {
        // The sink points into this object's own vector, so bytes must not be resized while the
        // sink is in use, and a copied Buffer would still write to the original's bytes.
        sink.base = bytes.data();
        sink.width = width;
        sink.height = height;
        sink.components = components;
        sink.componentBytes = componentBytes;
        sink.clearRows = false;
        sink.preparedRows = height;  // prepared already unless a test says otherwise
    }
    // The index counts single bytes, so it suits one-byte components; the 16-bit tests read
    // through Load16 with byte offsets instead.
    std::uint8_t At(std::int32_t row, std::int32_t column, std::int32_t component) const {
        return bytes[static_cast<std::size_t>((row * sink.width + column) * sink.components + component)];
    }
    Bytes Pixel(std::int32_t row, std::int32_t column) const {
        const auto start = static_cast<std::size_t>((row * sink.width + column) * sink.components);
        return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(start + static_cast<std::size_t>(sink.components)));
    }
    Bytes bytes;
    PixelSink sink;
};

// With both flags set, the sample is inverted first and then multiplied into the value already
// held.
ChannelStore Into(std::int32_t component, bool invert = false, bool combine = false) {
    return ChannelStore{StoreOp::kComponent, component, invert, combine};
}

struct ComponentCase {
    std::string name;
    bool invert, combine;
    std::uint8_t held, sample, expected;
};

// The expected values follow from the rule: 255 − 200 = 55; 128 × 128 / 255 = 64.25, so 64; and
// 127 inverted is 128, with 200 × 128 / 255 = 100.39, so 100.
TEST(StoreChannelRowTest, AlphaRuleInEveryPixelSize) {
    const std::vector<ComponentCase> cases = {
        {"copy", false, false, 9, 200, 200},
        {"inverted", true, false, 9, 200, 55},
        {"multiplied", false, true, 128, 128, 64},
        {"inverted and multiplied", true, true, 200, 127, 100},
    };
    for (std::int32_t components = 1; components <= 7; ++components)
        for (const ComponentCase& c : cases) {
            SCOPED_TRACE(c.name + ", " + std::to_string(components) + " components");
            // The whole buffer starts at the held value, so it serves both as the left factor for
            // multiplying and as the mark of an untouched byte.
            Buffer buffer(19, 2, components, 1, c.held);
            const Bytes samples(19, c.sample);
            StoreChannelRow(buffer.sink, Into(components - 1, c.invert, c.combine), 1, samples.data(), 19, 0);
            for (std::int32_t x = 0; x < 19; ++x) {
                ASSERT_EQ(buffer.At(1, x, components - 1), c.expected);
                for (std::int32_t k = 0; k + 1 < components; ++k) ASSERT_EQ(buffer.At(1, x, k), c.held);
                ASSERT_EQ(buffer.At(0, x, components - 1), c.held);  // other rows untouched
            }
        }
}

// Four-byte pixels are stored a word at a time: each component, from a start
// column inside the row, leaves the other components and columns as they were.
TEST(StoreChannelRowTest, FourBytePixelsTouchOnlyTheirComponent) {
    constexpr std::int32_t kWidth = 50, kStart = 5, kCount = 37;
    std::uint32_t seed = 99;
    // A multiplicative generator with a fixed start gives the same bytes on each run. The top byte
    // is taken because the low bits of such a sequence repeat quickly. The seed runs on through
    // the loops, so the combinations get different data.
    auto next = [&] { return static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24); };
    for (std::int32_t component = 0; component < 4; ++component)
        for (const bool invert : {false, true})
            for (const bool combine : {false, true}) {
                SCOPED_TRACE(testing::Message() << "component " << component << ", invert " << invert << ", combine "
                                                << combine);
                Buffer buffer(kWidth, 1, 4);
                for (auto& byte : buffer.bytes) byte = next();
                // Multiplying needs the old value, so the expectation is built from this copy and
                // not from the buffer after the call.
                const Bytes before = buffer.bytes;
                Bytes samples(kCount);
                for (auto& sample : samples) sample = next();
                StoreChannelRow(buffer.sink, Into(component, invert, combine), 0, samples.data(), kCount, kStart);
                for (std::int32_t x = 0; x < kWidth; ++x)
                    for (std::int32_t k = 0; k < 4; ++k) {
                        const std::uint8_t held = before[static_cast<std::size_t>(4 * x + k)];
                        std::uint8_t expected = held;
                        // The target covers columns 5 to 41 in one component; everywhere else the
                        // old byte must still be there.
                        if (k == component && x >= kStart && x < kStart + kCount) {
                            const std::uint8_t v = samples[static_cast<std::size_t>(x - kStart)];
                            const auto sample = static_cast<std::uint8_t>(invert ? 255 - v : v);
                            expected = combine ? MulDiv255(held, sample) : sample;
                        }
                        ASSERT_EQ(buffer.At(0, x, k), expected) << "column " << x << ", component " << k;
                    }
            }
}

TEST(StoreChannelRowTest, RunIsCutAtTheRowsEnd) {
    Buffer buffer(10, 1, 2);
    const Bytes samples = {1, 2, 3, 4, 5};
    // Five samples from column 8 of a row of ten: the first two land in columns 8 and 9, and the
    // other three are dropped.
    StoreChannelRow(buffer.sink, Into(1), 0, samples.data(), 5, 8);
    EXPECT_EQ(buffer.At(0, 8, 1), 1);
    EXPECT_EQ(buffer.At(0, 9, 1), 2);
    EXPECT_EQ(buffer.At(0, 7, 1), 0xAA);
    EXPECT_EQ(buffer.At(0, 9, 0), 0xAA);
}

TEST(StoreChannelRowTest, ComponentOutsideThePixelWritesNothing) {
    Buffer buffer(4, 1, 3);
    const Bytes before = buffer.bytes;
    const Bytes samples(4, 7);
    // Three components are numbered 0 to 2, so 3 is the first index past the pixel; written
    // regardless, it would land in the next pixel.
    StoreChannelRow(buffer.sink, Into(3), 0, samples.data(), 4, 0);
    // A store left at its defaults must not write either.
    StoreChannelRow(buffer.sink, ChannelStore{}, 0, samples.data(), 4, 0);
    FillChannelSpan(buffer.sink, Into(3), 0, 1, 0, 4);
    EXPECT_EQ(buffer.bytes, before);
}

TEST(StoreChannelRowTest, ExpandsThroughTheColourTable) {
    // 256 entries of three bytes each, so entry k starts at byte 3 × k.
    std::uint8_t table[768];
    for (int k = 0; k < 256; ++k) {
        table[3 * k] = static_cast<std::uint8_t>(k);
        table[3 * k + 1] = static_cast<std::uint8_t>(255 - k);
        table[3 * k + 2] = static_cast<std::uint8_t>(k * 7);
    }
    // Replaces entry 2, bytes 6 to 8, with values the general pattern would not give.
    table[6] = 10, table[7] = 20, table[8] = 30;
    for (std::int32_t components : {3, 4}) {
        Buffer buffer(3, 1, components);
        buffer.sink.colorTable = table;
        const Bytes samples = {2, 0, 255};
        StoreChannelRow(buffer.sink, ChannelStore{StoreOp::kExpandTable}, 0, samples.data(), 3, 0);
        EXPECT_EQ(buffer.At(0, 0, 0), 10);
        EXPECT_EQ(buffer.At(0, 0, 1), 20);
        EXPECT_EQ(buffer.At(0, 0, 2), 30);
        // Sample 0 looks up entry 0, which is 0, 255, 0. In a four-component pixel the last byte
        // keeps its fill.
        EXPECT_EQ(buffer.Pixel(0, 1), Bytes(components == 3 ? Bytes{0, 255, 0} : Bytes{0, 255, 0, 0xAA}));
        EXPECT_EQ(buffer.At(0, 2, 0), 255);
        // 1785 wraps to 249 when cut to a byte, as it did when the table was built.
        EXPECT_EQ(buffer.At(0, 2, 2), static_cast<std::uint8_t>(255 * 7));
    }
}

// Long rows go through the table as words: every pixel of the span gets its
// entry, a fourth component keeps its value, and nothing past the span moves.
TEST(StoreChannelRowTest, ExpandsLongRowsWithinTheSpan) {
    std::uint8_t table[768];
    // Neighbouring table bytes differ by 13, so a lookup shifted by one byte or with swapped
    // components gives a wrong value.
    for (int k = 0; k < 768; ++k) table[k] = static_cast<std::uint8_t>(k * 13 + 5);
    constexpr std::int32_t kWidth = 1200, kStart = 7;
    for (std::int32_t components : {3, 4})
        for (std::int32_t count : {511, 512, 1000, kWidth - kStart}) {
            SCOPED_TRACE(testing::Message() << components << " components, " << count << " pixels");
            Buffer buffer(kWidth, 1, components);
            buffer.sink.colorTable = table;
            Bytes samples(static_cast<std::size_t>(count));
            // As 31 is odd, 256 consecutive samples take on all 256 byte values, so even the
            // shortest run looks up the entire table.
            for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 31 + 3);
            StoreChannelRow(buffer.sink, ChannelStore{StoreOp::kExpandTable}, 0, samples.data(), count, kStart);
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const bool inside = x >= kStart && x < kStart + count;
                for (std::int32_t k = 0; k < components; ++k) {
                    const std::uint8_t expected =
                        inside && k < 3 ? table[3 * samples[static_cast<std::size_t>(x - kStart)] + k] : 0xAA;
                    ASSERT_EQ(buffer.At(0, x, k), expected) << "column " << x << ", component " << k;
                }
            }
        }
}

// The black row has to come last, because folding reads the inks already stored in the first three
// components. Each becomes 255 − v − K, held at 0: with K = 50, the inks 100, 0 and 255 give 105,
// 205 and 0. The fourth component is left alone.
TEST(StoreChannelRowTest, FoldsBlackIntoTheInks) {
    Buffer buffer(2, 1, 4);
    const Bytes c = {100, 10}, m = {0, 250}, y = {255, 0}, k = {50, 0};
    StoreChannelRow(buffer.sink, Into(0), 0, c.data(), 2, 0);
    StoreChannelRow(buffer.sink, Into(1), 0, m.data(), 2, 0);
    StoreChannelRow(buffer.sink, Into(2), 0, y.data(), 2, 0);
    StoreChannelRow(buffer.sink, ChannelStore{StoreOp::kFoldBlack}, 0, k.data(), 2, 0);
    EXPECT_EQ(buffer.Pixel(0, 0), (Bytes{105, 205, 0, 0xAA}));
    EXPECT_EQ(buffer.Pixel(0, 1), (Bytes{245, 5, 255, 0xAA}));  // K = 0: each v becomes 255 - v
}

// A sample of 0 gives three bytes of 0, and 1 gives three of 255. This fits the row decoder, which
// turns a clear bit into 1.
TEST(StoreChannelRowTest, BitsBecomeBlackAndWhite) {
    Buffer buffer(4, 1, 3);
    const Bytes samples = {0, 1, 1, 0};
    StoreChannelRow(buffer.sink, ChannelStore{StoreOp::kBitsToRGB}, 0, samples.data(), 4, 0);
    EXPECT_EQ(buffer.bytes, (Bytes{0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}));
}

// Both operations write three components, so a two-component pixel has no room for them and the
// buffer must stay as it was.
TEST(StoreChannelRowTest, ColourBranchesNeedThreeByteComponents) {
    Buffer buffer(2, 1, 2);
    const Bytes before = buffer.bytes;
    const Bytes samples = {0, 1};
    StoreChannelRow(buffer.sink, ChannelStore{StoreOp::kBitsToRGB}, 0, samples.data(), 2, 0);
    StoreChannelRow(buffer.sink, ChannelStore{StoreOp::kFoldBlack}, 0, samples.data(), 2, 0);
    EXPECT_EQ(buffer.bytes, before);
}

std::uint16_t Load16(const std::uint8_t* p) {
    std::uint16_t v;
    // Copying avoids reading a 16-bit value through a byte pointer that might not be aligned for
    // it; the value comes back in the machine's own byte order.
    std::memcpy(&v, p, 2);
    return v;
}

TEST(StoreChannelRowTest, SixteenBitComponents) {
    // Two pixels of four 16-bit components make 8 bytes a pixel, so component k of pixel x starts
    // at byte 8 × x + 2 × k.
    Buffer buffer(2, 1, 4, 2, 0);
    const std::uint16_t colour[2] = {0x1234, 0xFFFF};
    const std::uint16_t alpha[2] = {0x8000, 0x0000};
    const std::uint16_t mask[2] = {0xFFFF, 0x4000};
    StoreChannelRow(buffer.sink, Into(1), 0, reinterpret_cast<const std::uint8_t*>(colour), 2, 0);
    StoreChannelRow(buffer.sink, Into(3), 0, reinterpret_cast<const std::uint8_t*>(alpha), 2, 0);
    // Multiplies the inverted mask into the alpha stored by the call before, so the two calls
    // cannot be swapped.
    StoreChannelRow(buffer.sink, Into(3, true, true), 0, reinterpret_cast<const std::uint8_t*>(mask), 2, 0);
    const std::uint8_t* p = buffer.bytes.data();
    EXPECT_EQ(Load16(p + 2), 0x1234);
    EXPECT_EQ(Load16(p + 8 + 2), 0xFFFF);
    EXPECT_EQ(Load16(p + 6), 0);  // 0x8000 times (65535 - 65535)
    EXPECT_EQ(Load16(p + 8 + 6), 0);
    // Both products above are 0, so this one-pixel buffer checks a result between the extremes:
    // 0x4000 inverted is 0xBFFF, and 0x8000 times that over 65535 rounds to 24576.
    Buffer other(1, 1, 2, 2, 0);
    const std::uint16_t value = 0x8000;
    StoreChannelRow(other.sink, Into(0), 0, reinterpret_cast<const std::uint8_t*>(&value), 1, 0);
    StoreChannelRow(other.sink, Into(0, true, true), 0, reinterpret_cast<const std::uint8_t*>(&mask[1]), 1, 0);
    EXPECT_EQ(Load16(other.bytes.data()), MulDiv65535(0x8000, 0xBFFF));
}

// The constant comes before the held byte here, whereas ComponentCase lists the held byte first.
struct FillCase {
    std::string name;
    bool invert, combine;
    std::uint8_t value, held, expected;
};

// The same rule as for rows, with one constant in place of the samples: 77 inverted is 178, and
// multiplying by 255 or by an inverted 0 changes nothing.
TEST(FillChannelSpanTest, AlphaRuleForTheConstant) {
    const std::vector<FillCase> cases = {
        {"replace", false, false, 77, 9, 77},
        {"replace inverted", true, false, 77, 9, 178},
        {"multiply by 255 keeps", false, true, 255, 90, 90},
        {"multiply by 0 clears", false, true, 0, 90, 0},
        {"inverted 255 clears", true, true, 255, 90, 0},
        {"inverted 0 keeps", true, true, 0, 90, 90},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buffer(6, 1, 4, 1, c.held);
        // The last argument reaches far past the row of six, so the fill has to stop after column
        // 5; column 0 lies before the start and keeps its value.
        FillChannelSpan(buffer.sink, Into(3, c.invert, c.combine), 0, c.value, 1, 40);
        EXPECT_EQ(buffer.At(0, 0, 3), c.held);
        for (std::int32_t x = 1; x < 6; ++x) EXPECT_EQ(buffer.At(0, x, 3), c.expected);
        EXPECT_EQ(buffer.At(0, 3, 2), c.held);
    }
}

TEST(FillChannelSpanTest, SixteenBitDefaultCountsTimes257) {
    Buffer buffer(2, 1, 2, 2, 0);
    // Multiplying by 257 repeats the byte in both halves, so 0x40 becomes 0x4040 and 255 would
    // become the full 65535.
    FillChannelSpan(buffer.sink, Into(1), 0, 0x40, 0, 2);
    EXPECT_EQ(Load16(buffer.bytes.data() + 2), 0x4040);
    // Starts at the second pixel, whose component 1 lies at byte 4 + 2 = 6. Inverting before or
    // after the widening gives the same 49087.
    FillChannelSpan(buffer.sink, Into(1, true, false), 0, 0x40, 1, 2);
    EXPECT_EQ(Load16(buffer.bytes.data() + 6), 65535 - 0x4040);
}

// preparedRows counts rows from the top, so the first write to row 1 prepares rows 0 and 1: they
// are cleared to 0 and component 3 is set to 255. Preparation must come before the samples are
// stored, or it would wipe them.
TEST(PixelSinkTest, RowsArePreparedOnFirstWriteOnly) {
    Buffer buffer(3, 4, 4);
    buffer.sink.preparedRows = 0;
    buffer.sink.clearRows = true;
    buffer.sink.opaqueComponent = 3;
    const Bytes samples = {5, 6, 7};
    StoreChannelRow(buffer.sink, Into(0), 1, samples.data(), 3, 0);
    EXPECT_EQ(buffer.sink.preparedRows, 2);
    EXPECT_EQ(buffer.Pixel(0, 0), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(buffer.Pixel(1, 2), (Bytes{7, 0, 0, 255}));
    EXPECT_EQ(buffer.Pixel(2, 0), (Bytes{0xAA, 0xAA, 0xAA, 0xAA}));  // not reached yet
    // Row 1 is already within the prepared count, so the 7 stored in component 0 has to survive
    // this second write.
    StoreChannelRow(buffer.sink, Into(1), 1, samples.data(), 3, 0);
    EXPECT_EQ(buffer.Pixel(1, 2), (Bytes{7, 7, 0, 255}));  // not cleared again
    // The argument is a count of rows, so 4 also prepares rows 2 and 3, which received no samples.
    buffer.sink.PrepareRows(4);
    EXPECT_EQ(buffer.Pixel(3, 1), (Bytes{0, 0, 0, 255}));
}

}  // namespace
