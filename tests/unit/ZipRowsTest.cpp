// ZipRowInflater: rows of each depth with and without prediction, blocks,
// the bounds on the source, and the streams that are short, not zlib or
// followed by anything at all.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pixels/ZipRows.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a vector, handed out in reads of at most `limit` bytes; it
// notes what was asked of it.
class MemorySource final : public ByteSource {
public:
    // `failAfter` counts bytes served, not calls; 0 makes the very first read fail, and the
    // default is out of reach for real data.
    explicit MemorySource(Bytes bytes, std::size_t failAfter = SIZE_MAX)
        : bytes_(std::move(bytes)), failAfter_(failAfter) {}
    Result Read(std::uint8_t* into, std::size_t count) override {
        // Noted before the count is clamped or refused, so it shows what the reader asked for, not
        // what it got.
        largestAsk = std::max(largestAsk, count);
        // Checked only on entry: a read that starts below the threshold is served whole, even if
        // it runs past it.
        if (served >= failAfter_) return {Status::Failed, 0};
        // At the end of the bytes this is 0 and the read still answers Ok, so a reader has to take
        // an Ok of 0 bytes as the end. `served` never passes the size, so the subtraction cannot
        // wrap.
        const std::size_t n = std::min(count, bytes_.size() - served);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(served), n, into);
        served += n;
        return {Status::Ok, n};
    }
    std::size_t served = 0;
    std::size_t largestAsk = 0;

private:
    Bytes bytes_;
    std::size_t failAfter_;
};

Bytes Compress(const Bytes& raw) {
    // `size` goes in as the capacity and comes back as the length used, hence the resize below.
    // compressBound covers the worst case, so the buffer cannot prove too small.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

// Rows whose bytes differ from row to row and column to column.
Bytes Rows(std::size_t rowBytes, std::size_t rows) {
    Bytes out(rowBytes * rows);
    // With 10-byte rows, byte 1 is 7 and byte 10, the first of row 1, is 70 + 13 = 83; larger
    // values keep their low eight bits.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / rowBytes * 13);
    return out;
}

// The writer's side of prediction, row by row.
Bytes Predict(const Bytes& rows, std::size_t width, int depth) {
    // Needs a depth of 8, 16 or 32. A depth of 1 would give 0 bytes a row, and the loop below
    // would never reach its end.
    const std::size_t rowBytes = width * static_cast<std::size_t>(depth / 8);
    Bytes out(rows.size());
    for (std::size_t r = 0; r * rowBytes < rows.size(); ++r) {
        const std::uint8_t* in = rows.data() + r * rowBytes;
        std::uint8_t* coded = out.data() + r * rowBytes;
        if (depth == 16) {
            // Starts again at 0 on each row, so the first word is stored as it is and a row
            // decodes without the one before it.
            unsigned previous = 0;
            for (std::size_t i = 0; i < width; ++i) {
                const unsigned v = (unsigned{in[2 * i]} << 8) | in[2 * i + 1];
                // The mask makes the difference wrap: 0x0001 after 0xFFFF is coded as 0x0002.
                const unsigned delta = (v - previous) & 0xFFFF;
                coded[2 * i] = static_cast<std::uint8_t>(delta >> 8);
                coded[2 * i + 1] = static_cast<std::uint8_t>(delta);
                previous = v;
            }
            continue;
        }
        Bytes planes(rowBytes);
        if (depth == 32) {
            for (std::size_t i = 0; i < width; ++i) {
                // Gathers byte k of every sample into plane k. With a width of 2, byte 1 of sample
                // 1 moves from in[5] to planes[3].
                for (std::size_t k = 0; k < 4; ++k) planes[k * width + i] = in[4 * i + k];
            }
        } else {
            planes.assign(in, in + rowBytes);
        }
        // Set once per row and not per plane, so the first byte of a plane is coded against the
        // last byte of the plane before. Rows of depth 8 pass through the same loop as a single
        // plane.
        std::uint8_t previous = 0;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            coded[i] = static_cast<std::uint8_t>(planes[i] - previous);
            previous = planes[i];
        }
    }
    return out;
}

struct Inflated {
    std::vector<ZipResult> results;  // one per row asked
    Bytes rows;                      // the rows read while Ok
};

// `rowsAsked` may exceed the rows of the shape, and the loop goes on after a failure; tests use
// this to see that later calls fail as well.
Inflated ReadAll(MemorySource& source, std::uint64_t sourceLength, const ZipChannelShape& shape, std::int64_t rowsAsked) {
    ZipRowInflater inflater(source, sourceLength, shape);
    Inflated out;
    // One guard byte past the row. It is checked after every call, failed ones included, and left
    // out of the bytes collected.
    Bytes row(inflater.RowBytes() + 1, 0xEE);
    for (std::int64_t r = 0; r < rowsAsked; ++r) {
        out.results.push_back(inflater.ReadRow(row.data()));
        EXPECT_EQ(row.back(), 0xEE) << "wrote past the row";
        if (out.results.back() == ZipResult::Ok) out.rows.insert(out.rows.end(), row.begin(), row.end() - 1);
    }
    return out;
}

ZipChannelShape Shape(std::int32_t width, std::int32_t depth, std::int64_t rows, bool predicted) {
    ZipChannelShape shape;
    shape.width = width;
    shape.depth = depth;
    shape.rows = rows;
    shape.predicted = predicted;
    return shape;
}

struct RoundTrip {
    std::string name;
    std::int32_t width;
    std::int32_t depth;
    std::int64_t rows;
    bool predicted;
};

class ZipRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ZipRoundTrip, RowsComeBackAsWritten) {
    const RoundTrip& c = GetParam();
    const ZipChannelShape shape = Shape(c.width, c.depth, c.rows, c.predicted);
    // The packed row size must equal the width times the bytes per sample that Predict works out,
    // or the predicted rows would be cut at the wrong places.
    const Bytes rows = Rows(ZipPackedRowBytes(shape), static_cast<std::size_t>(c.rows));
    const Bytes compressed = Compress(c.predicted ? Predict(rows, static_cast<std::size_t>(c.width), c.depth) : rows);
    MemorySource source(compressed);
    const Inflated got = ReadAll(source, compressed.size(), shape, c.rows);
    EXPECT_EQ(std::count(got.results.begin(), got.results.end(), ZipResult::Ok), c.rows);
    EXPECT_EQ(got.rows, rows);
    // Holds for the largest single request, however long the row is.
    EXPECT_LE(source.largestAsk, 64u * 1024u);
}

// The names become test names, so they must be unique and made of letters, digits and underscores.
// many_blocks has 90 rows of 6000 bytes; rows_past_a_block has rows of 160000 bytes, well over the
// 65536 a single read may ask for.
INSTANTIATE_TEST_SUITE_P(
    Depths, ZipRoundTrip,
    ::testing::Values(RoundTrip{"bits", 13, 1, 5, false}, RoundTrip{"bytes", 7, 8, 4, false},
                      RoundTrip{"words", 9, 16, 6, false}, RoundTrip{"floats", 5, 32, 3, false},
                      RoundTrip{"predicted_bytes", 31, 8, 4, true}, RoundTrip{"predicted_words", 17, 16, 5, true},
                      RoundTrip{"predicted_floats", 11, 32, 4, true}, RoundTrip{"one_pixel_rows", 1, 16, 300, true},
                      // Many blocks of many rows, and rows longer than a block.
                      RoundTrip{"many_blocks", 3000, 16, 90, true}, RoundTrip{"rows_past_a_block", 40000, 32, 3, true}),
    [](const auto& info) { return info.param.name; });

TEST(ZipPrediction, WordsWrapModulo65536) {
    Bytes row = {0xFF, 0xFF, 0x00, 0x02, 0x80, 0x00};
    // Works in place and counts samples, not bytes: 0xFFFF stays, adding 0x0002 wraps to 0x0001,
    // and adding 0x8000 gives 0x8001.
    UndoWordPrediction(row.data(), 3);
    EXPECT_EQ(row, (Bytes{0xFF, 0xFF, 0x00, 0x01, 0x80, 0x01}));
}

TEST(ZipPrediction, FloatPlanesAreDeltaCodedAcrossTheWholeRow) {
    // Two samples 0x3F800000 and 0x40490FDB; planes 3F 40 | 80 49 | 00 0F | 00 DB,
    // each byte a delta of the byte before it, across plane borders too.
    const Bytes planes = {0x3F, 0x40, 0x80, 0x49, 0x00, 0x0F, 0x00, 0xDB};
    Bytes coded(planes.size());
    // Gives 3F 01 40 C9 B7 0F F1 DB; B7 is 00 less 49 modulo 256, taken across a plane border.
    for (std::size_t i = 0; i < planes.size(); ++i) coded[i] = static_cast<std::uint8_t>(planes[i] - (i ? planes[i - 1] : 0));
    Bytes row(8);
    UndoFloatPrediction(coded.data(), 2, row.data());
    // Sample 0 is made of plane bytes 0, 2, 4 and 6, sample 1 of bytes 1, 3, 5 and 7.
    EXPECT_EQ(row, (Bytes{0x3F, 0x80, 0x00, 0x00, 0x40, 0x49, 0x0F, 0xDB}));
}

TEST(ZipRowInflater, ShortStreamFailsAtTheFirstRowItCannotFill) {
    const Bytes rows = Rows(10, 3);
    const Bytes compressed = Compress(rows);
    MemorySource source(compressed);
    // The stream holds three rows, the shape promises five and six are asked for. Rows four and
    // five lack data, and the sixth lies beyond the shape too.
    const Inflated got = ReadAll(source, compressed.size(), Shape(10, 8, 5, false), 6);
    EXPECT_EQ(got.results, (std::vector<ZipResult>{ZipResult::Ok, ZipResult::Ok, ZipResult::Ok, ZipResult::ReadFailed,
                                                   ZipResult::ReadFailed, ZipResult::ReadFailed}));
    EXPECT_EQ(got.rows, rows);
}

TEST(ZipRowInflater, BytesThatAreNotZlibFail) {
    // The raw rows begin 00 07, which cannot be a zlib header: its low four bits must name method
    // 8.
    MemorySource source(Rows(40, 2));
    const Inflated got = ReadAll(source, 80, Shape(40, 8, 2, false), 2);
    EXPECT_EQ(got.results, (std::vector<ZipResult>{ZipResult::ReadFailed, ZipResult::ReadFailed}));
}

TEST(ZipRowInflater, WhatFollowsTheNeededRowsIsNeverJudged) {
    const Bytes rows = Rows(64, 8);
    Bytes badCheck = Compress(rows);
    // A zlib stream ends in a four-byte Adler-32 of the raw data, so this leaves the deflate data
    // whole and spoils only the check.
    badCheck.back() ^= 0xFF;  // a wrong check value
    Bytes truncated = Compress(rows);
    truncated.resize(truncated.size() - 4);  // no check value at all
    Bytes extraRows = Compress(Rows(64, 12));
    // Four rows more than the shape names, then two bytes after the end of the stream itself.
    extraRows.insert(extraRows.end(), {0xDE, 0xAD});
    for (const Bytes& stream : {badCheck, truncated, extraRows}) {
        MemorySource source(stream);
        const Inflated got = ReadAll(source, stream.size(), Shape(64, 8, 8, false), 8);
        // Only rows read as Ok are collected, so equality also proves that none of the eight
        // failed.
        EXPECT_EQ(got.rows, rows);
    }
}

TEST(ZipRowInflater, TheSourceLengthBoundsEveryRead) {
    const Bytes rows = Rows(5000, 60);  // incompressible enough to need several reads
    Bytes compressed = Compress(rows);
    const std::size_t length = compressed.size();
    // With these bytes in place the source would serve a read past the channel and count it,
    // instead of simply running out.
    compressed.resize(length + 100000, 0);  // bytes of what follows the channel

    MemorySource whole(compressed);
    EXPECT_EQ(ReadAll(whole, length, Shape(5000, 8, 60, false), 60).rows, rows);
    EXPECT_LE(whole.served, length);

    MemorySource cut(compressed);
    // The source has plenty left, so only the length passed in can stop the reader. Rows that fit
    // in the first half may still be Ok, which is why just the last result is checked.
    const Inflated got = ReadAll(cut, length / 2, Shape(5000, 8, 60, false), 60);
    EXPECT_EQ(got.results.back(), ZipResult::ReadFailed);
    EXPECT_LT(got.rows.size(), rows.size());
    // Exact, unlike the bound above: the reader must use up its whole allowance before it gives
    // up.
    EXPECT_EQ(cut.served, length / 2);
}

TEST(ZipRowInflater, FailuresOfTheSourceAndExtraRowsAreReadFailed) {
    const Bytes compressed = Compress(Rows(100, 2));
    MemorySource failing(compressed, 0);
    EXPECT_EQ(ReadAll(failing, compressed.size(), Shape(100, 8, 2, false), 1).results.front(), ZipResult::ReadFailed);

    MemorySource source(compressed);
    // The third row is past the two of the shape, and asking for it does not disturb the first
    // two.
    const Inflated got = ReadAll(source, compressed.size(), Shape(100, 8, 2, false), 3);
    EXPECT_EQ(got.results, (std::vector<ZipResult>{ZipResult::Ok, ZipResult::Ok, ZipResult::ReadFailed}));
}

TEST(ZipRowInflater, PredictionOfBitsIsUnsupported) {
    MemorySource source(Compress(Rows(2, 2)));
    EXPECT_EQ(ReadAll(source, 100, Shape(16, 1, 2, true), 1).results.front(), ZipResult::Unsupported);
    // No byte was taken, so the refusal does not depend on what the stream holds.
    EXPECT_EQ(source.served, 0u);
}

}  // namespace
