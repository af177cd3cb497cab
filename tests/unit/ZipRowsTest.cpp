// ZipRowInflater: rows of each depth with and without prediction, blocks,
// the bounds on the source, and the streams that are short, not zlib or
// followed by anything at all, through each inflater backend the build has;
// the backends against each other on damaged streams; work memory from the
// host's handles.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/Handles.h"
#include "pixels/ZipRows.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a vector, handed out in reads of at most `limit` bytes; it
// notes what was asked of it.
class MemorySource final : public ByteSource {
public:
    // A source fails once `failAfter` bytes have gone out: 0 refuses the very first read, and the
    // default SIZE_MAX is never reached. The limit is tested before a read, so a read that crosses
    // it is still served whole and the next one fails.
    explicit MemorySource(Bytes bytes, std::size_t failAfter = SIZE_MAX)
        : bytes_(std::move(bytes)), failAfter_(failAfter) {}
    // Running out of bytes is not a failure here: the read returns Ok with a short count, or 0 at
    // the end, so the caller has to notice the end by the count. The size asked is noted first, so
    // a refused read still counts in largestAsk.
    Result Read(std::uint8_t* into, std::size_t count) override {
        largestAsk = std::max(largestAsk, count);
        if (served >= failAfter_) return {Status::Failed, 0};
        const std::size_t n = std::min(count, bytes_.size() - served);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(served), n, into);
        served += n;
        return {Status::Ok, n};
    }
    // Going back to the start also clears the count that failAfter is compared with.
    bool Rewind() override {
        served = 0;
        return true;
    }
    // Both the read position and the tally the tests check; it equals the total handed out as long
    // as nobody rewinds.
    std::size_t served = 0;
    std::size_t largestAsk = 0;

private:
    Bytes bytes_;
    std::size_t failAfter_;
};

// The result is a whole zlib stream: two header bytes, deflate data and a four-byte check value.
// Tests below lean on that layout when they overwrite bytes 0 and 1 or cut off the last 4.
// compress2 takes the capacity in `size` and leaves the real length there.
Bytes Compress(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

// Rows whose bytes differ from row to row and column to column.
Bytes Rows(std::size_t rowBytes, std::size_t rows) {
    Bytes out(rowBytes * rows);
    // Each value is kept modulo 256. With rows of 10 bytes, row 0 starts with 0 and row 1 with 10
    // * 7 + 1 * 13 = 83. A byte depends on its index and the row width alone, so a longer set of
    // rows begins with the same bytes as a shorter one of that width.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / rowBytes * 13);
    return out;
}

// The writer's side of prediction, row by row.
Bytes Predict(const Bytes& rows, std::size_t width, int depth) {
    // The depth must be 8, 16 or 32: a depth of 1 would make rowBytes 0, and the loop below would
    // never end.
    const std::size_t rowBytes = width * static_cast<std::size_t>(depth / 8);
    Bytes out(rows.size());
    for (std::size_t r = 0; r * rowBytes < rows.size(); ++r) {
        const std::uint8_t* in = rows.data() + r * rowBytes;
        std::uint8_t* coded = out.data() + r * rowBytes;
        if (depth == 16) {
            // Prediction starts over from 0 in each row, so a row's first sample is stored as it
            // is and no row depends on the one before.
            unsigned previous = 0;
            for (std::size_t i = 0; i < width; ++i) {
                const unsigned v = (unsigned{in[2 * i]} << 8) | in[2 * i + 1];
                // Samples are big-endian and the difference wraps: going from 0xFFFF to 0x0001 is
                // stored as 0x0002.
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
                // Byte k of every sample goes to plane k, most significant plane first. With a
                // width of 2, byte 2 of sample 1 moves from in[6] to planes[5].
                for (std::size_t k = 0; k < 4; ++k) planes[k * width + i] = in[4 * i + k];
            }
        } else {
            planes.assign(in, in + rowBytes);
        }
        // Set once per row and not per plane, so the first byte of a plane is coded against the
        // last byte of the plane before it.
        std::uint8_t previous = 0;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            coded[i] = static_cast<std::uint8_t>(planes[i] - previous);
            previous = planes[i];
        }
    }
    return out;
}

struct Inflated {
    // Goes on past a failure, so a test can also see what later calls return.
    std::vector<ZipResult> results;  // one per row asked
    Bytes rows;                      // the rows read while Ok
};

// The backends this build has, zlib first.
std::vector<InflaterBackend> Backends() {
    std::vector<InflaterBackend> out = {InflaterBackend::Zlib};
    if (HasInflaterBackend(InflaterBackend::Isal)) out.push_back(InflaterBackend::Isal);
    return out;
}

const char* BackendName(InflaterBackend backend) { return backend == InflaterBackend::Isal ? "isal" : "zlib"; }

// Asks for `rowsAsked` rows whatever the results are, and that number may exceed shape.rows to
// probe reads past the channel. `handles` is declared before the inflater and so outlives it,
// which the inflater needs to give its blocks back.
Inflated ReadAll(MemorySource& source, std::uint64_t sourceLength, const ZipChannelShape& shape, std::int64_t rowsAsked,
                 InflaterBackend backend = InflaterBackend::Zlib) {
    hostkit::Handles handles;
    ZipRowInflater inflater(source, sourceLength, shape, ZipWork{&handles, backend});
    Inflated out;
    // One spare byte with a known value sits behind the row; it is checked after every call,
    // failed ones included, and left out of the collected rows.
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

// The 13-pixel rows of one bit do not end on a byte border, and whole bytes are compared, so their
// spare bits must come back as written too.
TEST_P(ZipRoundTrip, RowsComeBackAsWritten) {
    const RoundTrip& c = GetParam();
    const ZipChannelShape shape = Shape(c.width, c.depth, c.rows, c.predicted);
    const Bytes rows = Rows(ZipPackedRowBytes(shape), static_cast<std::size_t>(c.rows));
    const Bytes compressed = Compress(c.predicted ? Predict(rows, static_cast<std::size_t>(c.width), c.depth) : rows);
    for (const InflaterBackend backend : Backends()) {
        SCOPED_TRACE(BackendName(backend));
        MemorySource source(compressed);
        const Inflated got = ReadAll(source, compressed.size(), shape, c.rows, backend);
        EXPECT_EQ(std::count(got.results.begin(), got.results.end(), ZipResult::Ok), c.rows);
        EXPECT_EQ(got.rows, rows);
        // The bound on a single read holds whatever the row size, even for rows_past_a_block,
        // where one row is 40000 * 4 = 160000 bytes.
        EXPECT_LE(source.largestAsk, 64u * 1024u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, ZipRoundTrip,
    ::testing::Values(RoundTrip{"bits", 13, 1, 5, false}, RoundTrip{"bytes", 7, 8, 4, false},
                      RoundTrip{"words", 9, 16, 6, false}, RoundTrip{"floats", 5, 32, 3, false},
                      RoundTrip{"predicted_bytes", 31, 8, 4, true}, RoundTrip{"predicted_words", 17, 16, 5, true},
                      RoundTrip{"predicted_floats", 11, 32, 4, true}, RoundTrip{"one_pixel_rows", 1, 16, 300, true},
                      // Many blocks of many rows, and rows longer than a block.
                      RoundTrip{"many_blocks", 3000, 16, 90, true}, RoundTrip{"rows_past_a_block", 40000, 32, 3, true}),
    [](const auto& info) { return info.param.name; });

// Each word adds to the one restored before it: 0xFFFF + 0x0002 wraps to 0x0001, and 0x0001 +
// 0x8000 gives 0x8001. The count passed is in samples, not bytes.
TEST(ZipPrediction, WordsWrapModulo65536) {
    Bytes row = {0xFF, 0xFF, 0x00, 0x02, 0x80, 0x00};
    UndoWordPrediction(row.data(), 3);
    EXPECT_EQ(row, (Bytes{0xFF, 0xFF, 0x00, 0x01, 0x80, 0x01}));
}

TEST(ZipPrediction, FloatPlanesAreDeltaCodedAcrossTheWholeRow) {
    // Two samples 0x3F800000 and 0x40490FDB; planes 3F 40 | 80 49 | 00 0F | 00 DB,
    // each byte a delta of the byte before it, across plane borders too.
    const Bytes planes = {0x3F, 0x40, 0x80, 0x49, 0x00, 0x0F, 0x00, 0xDB};
    Bytes coded(planes.size());
    // Deltas wrap modulo 256: 0x49 after 0x80 is stored as 0xC9. The first byte has nothing before
    // it and is coded against 0.
    for (std::size_t i = 0; i < planes.size(); ++i) coded[i] = static_cast<std::uint8_t>(planes[i] - (i ? planes[i - 1] : 0));
    Bytes row(8);
    UndoFloatPrediction(coded.data(), 2, row.data());
    EXPECT_EQ(row, (Bytes{0x3F, 0x80, 0x00, 0x00, 0x40, 0x49, 0x0F, 0xDB}));
}

// The parameter is the backend; the suite is instantiated at the end of the file, so each test
// here runs once per backend in the build.
class ZipRowInflaterOn : public ::testing::TestWithParam<InflaterBackend> {};

// The stream holds three rows where the shape promises five. Rows four and five fail for lack of
// data, and the sixth request lies past the shape as well.
TEST_P(ZipRowInflaterOn, ShortStreamFailsAtTheFirstRowItCannotFill) {
    const Bytes rows = Rows(10, 3);
    const Bytes compressed = Compress(rows);
    MemorySource source(compressed);
    const Inflated got = ReadAll(source, compressed.size(), Shape(10, 8, 5, false), 6, GetParam());
    EXPECT_EQ(got.results, (std::vector<ZipResult>{ZipResult::Ok, ZipResult::Ok, ZipResult::Ok, ZipResult::ReadFailed,
                                                   ZipResult::ReadFailed, ZipResult::ReadFailed}));
    EXPECT_EQ(got.rows, rows);
}

// The data starts with 0x00 0x07, which fails as a zlib header: the low four bits of the first
// byte are not 8, the code for deflate.
TEST_P(ZipRowInflaterOn, BytesThatAreNotZlibFail) {
    MemorySource source(Rows(40, 2));
    const Inflated got = ReadAll(source, 80, Shape(40, 8, 2, false), 2, GetParam());
    EXPECT_EQ(got.results, (std::vector<ZipResult>{ZipResult::ReadFailed, ZipResult::ReadFailed}));
}

TEST_P(ZipRowInflaterOn, WhatFollowsTheNeededRowsIsNeverJudged) {
    const Bytes rows = Rows(64, 8);
    Bytes badCheck = Compress(rows);
    badCheck.back() ^= 0xFF;  // a wrong check value
    Bytes truncated = Compress(rows);
    truncated.resize(truncated.size() - 4);  // no check value at all
    // The first 8 of these 12 rows equal `rows`, so the same comparison serves all three streams.
    Bytes extraRows = Compress(Rows(64, 12));
    extraRows.insert(extraRows.end(), {0xDE, 0xAD});
    for (const Bytes& stream : {badCheck, truncated, extraRows}) {
        MemorySource source(stream);
        const Inflated got = ReadAll(source, stream.size(), Shape(64, 8, 8, false), 8, GetParam());
        EXPECT_EQ(got.rows, rows);
    }
}

// Without its check value, a stream's last bytes are all taken while the
// inflater still holds rows (long matches of a flat area): they come out
// though the source has nothing more.
TEST_P(ZipRowInflaterOn, RowsTheInflaterHoldsComeOutAfterTheLastByte) {
    const Bytes rows(1000 * 400, 0x3C);  // several blocks of rows from a few hundred bytes
    Bytes stream = Compress(rows);
    stream.resize(stream.size() - 4);
    MemorySource source(stream);
    const Inflated got = ReadAll(source, stream.size(), Shape(1000, 8, 400, false), 400, GetParam());
    EXPECT_EQ(std::count(got.results.begin(), got.results.end(), ZipResult::Ok), 400);
    EXPECT_EQ(got.rows, rows);
}

TEST_P(ZipRowInflaterOn, TheSourceLengthBoundsEveryRead) {
    const Bytes rows = Rows(5000, 60);  // incompressible enough to need several reads
    Bytes compressed = Compress(rows);
    const std::size_t length = compressed.size();
    // The extra bytes are really there to be read, so `length` alone can stop the inflater;
    // without them the end of the source would hide an overrun.
    compressed.resize(length + 100000, 0);  // bytes of what follows the channel

    MemorySource whole(compressed);
    EXPECT_EQ(ReadAll(whole, length, Shape(5000, 8, 60, false), 60, GetParam()).rows, rows);
    EXPECT_LE(whole.served, length);

    MemorySource cut(compressed);
    const Inflated got = ReadAll(cut, length / 2, Shape(5000, 8, 60, false), 60, GetParam());
    EXPECT_EQ(got.results.back(), ZipResult::ReadFailed);
    EXPECT_LT(got.rows.size(), rows.size());
    // The inflater must use up everything it is allowed before it gives up, and not a byte more.
    EXPECT_EQ(cut.served, length / 2);
}

TEST_P(ZipRowInflaterOn, FailuresOfTheSourceAndExtraRowsAreReadFailed) {
    const Bytes compressed = Compress(Rows(100, 2));
    // With a limit of 0 the first read of the source fails, before even the header is seen.
    MemorySource failing(compressed, 0);
    EXPECT_EQ(ReadAll(failing, compressed.size(), Shape(100, 8, 2, false), 1, GetParam()).results.front(), ZipResult::ReadFailed);

    MemorySource source(compressed);
    const Inflated got = ReadAll(source, compressed.size(), Shape(100, 8, 2, false), 3, GetParam());
    EXPECT_EQ(got.results, (std::vector<ZipResult>{ZipResult::Ok, ZipResult::Ok, ZipResult::ReadFailed}));
}

TEST_P(ZipRowInflaterOn, PredictionOfBitsIsUnsupported) {
    MemorySource source(Compress(Rows(2, 2)));
    EXPECT_EQ(ReadAll(source, 100, Shape(16, 1, 2, true), 1, GetParam()).results.front(), ZipResult::Unsupported);
    // The shape is refused before the source is touched, so the declared length of 100, larger
    // than the stream, plays no part.
    EXPECT_EQ(source.served, 0u);
}

// Every block of the inflater (its state, window, input and rows) is a host
// handle: refusing any one of them is OutOfMemory, with nothing left behind.
TEST_P(ZipRowInflaterOn, EachRefusedWorkBlockIsOutOfMemory) {
    const ZipChannelShape shape = Shape(3000, 8, 50, false);
    const Bytes compressed = Compress(Rows(3000, 50));
    Bytes row(3000);
    std::int64_t requests = 0;
    {
        hostkit::Handles handles;
        MemorySource source(compressed);
        ZipRowInflater inflater(source, compressed.size(), shape, ZipWork{&handles, GetParam()});
        ASSERT_EQ(inflater.ReadRow(row.data()), ZipResult::Ok);
        requests = handles.Requests();
        EXPECT_GE(requests, 3);
        EXPECT_EQ(handles.LiveHandles(), requests);
    }
    for (std::int64_t k = 1; k <= requests; ++k) {
        SCOPED_TRACE("request " + std::to_string(k));
        hostkit::Handles handles;
        handles.FailRequest(static_cast<std::uint64_t>(k));
        {
            MemorySource source(compressed);
            ZipRowInflater inflater(source, compressed.size(), shape, ZipWork{&handles, GetParam()});
            EXPECT_EQ(inflater.ReadRow(row.data()), ZipResult::OutOfMemory);
            // The second call shows that the failure sticks: the inflater does not try again,
            // though only request k was set to fail.
            EXPECT_EQ(inflater.ReadRow(row.data()), ZipResult::OutOfMemory);
        }
        // Counted after the inner scope has destroyed the inflater, while the handles object still
        // exists.
        EXPECT_EQ(handles.LiveHandles(), 0);
    }
    MemorySource source(compressed);
    // Having no handles at all is reported as OutOfMemory too, with no fallback to other memory.
    ZipRowInflater withoutHandles(source, compressed.size(), shape, ZipWork{nullptr, GetParam()});
    EXPECT_EQ(withoutHandles.ReadRow(row.data()), ZipResult::OutOfMemory);
}

// Header bytes as zlib's own inflate judges them: each backend must accept
// and refuse the same ones.
struct HeaderCase {
    const char* name;
    std::uint8_t cmf, flg;
    bool accepted;
};

class ZipHeader : public ::testing::TestWithParam<HeaderCase> {};

// The expected value is first checked against zlib's own uncompress, so a wrong entry in the table
// stops the test before a backend is blamed. The new header does not upset the check value, which
// covers the uncompressed bytes alone.
TEST_P(ZipHeader, BothBackendsJudgeItAsZlibDoes) {
    const HeaderCase& c = GetParam();
    // The 200 bytes are fewer than the 256 of the smallest window, so no match can reach back too
    // far when the header is changed to declare that window.
    const Bytes rows = Rows(50, 4);
    Bytes stream = Compress(rows);
    stream[0] = c.cmf;
    stream[1] = c.flg;
    Bytes zlibOut(rows.size());
    uLongf zlibSize = static_cast<uLongf>(zlibOut.size());
    const int uncompressed = uncompress(zlibOut.data(), &zlibSize, stream.data(), static_cast<uLong>(stream.size()));
    ASSERT_EQ(uncompressed == Z_OK || (uncompressed == Z_BUF_ERROR && zlibSize == rows.size()), c.accepted)
        << "zlib itself judges otherwise";
    for (const InflaterBackend backend : Backends()) {
        SCOPED_TRACE(BackendName(backend));
        MemorySource source(stream);
        const Inflated got = ReadAll(source, stream.size(), Shape(50, 8, 4, false), 1, backend);
        EXPECT_EQ(got.results.front() == ZipResult::Ok, c.accepted);
    }
}

// The two bytes read as one big-endian number must divide by 31: 0x789C is 30876 = 31 * 996, and
// 0x789D is one more. The last three refused pairs do pass that test, so each is refused for its
// own reason: a method other than 8, a window code above 7, or the dictionary bit 0x20 in the
// second byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZipHeader,
    ::testing::Values(HeaderCase{"default", 0x78, 0x9C, true}, HeaderCase{"fastest", 0x78, 0x01, true},
                      HeaderCase{"smallest_window", 0x08, 0x1D, true}, HeaderCase{"bad_check", 0x78, 0x9D, false},
                      HeaderCase{"not_deflate", 0x77, 0x09, false}, HeaderCase{"window_too_large", 0x88, 0x1C, false},
                      HeaderCase{"preset_dictionary", 0x78, 0xBB, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Streams with stored, fixed and dynamic blocks, damaged in many ways (a bit
// flipped, a byte overwritten, cut short): the backends give the same result
// for every row, and the same rows.
TEST(ZipBackends, AgreeOnDamagedStreams) {
    if (!HasInflaterBackend(InflaterBackend::Isal)) GTEST_SKIP() << "this build has one inflater";
    const ZipChannelShape shape = Shape(700, 8, 40, false);
    Bytes rows = Rows(700, 40);
    for (std::size_t i = 9000; i < 16000; ++i) rows[i] = static_cast<std::uint8_t>(i % 3);  // matches, long ones
    std::vector<Bytes> streams;
    for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
        z_stream z{};
        // Z_HUFFMAN_ONLY serves as the mark for level 0, which makes zlib write stored blocks
        // whatever the strategy; the other two give dynamic and fixed blocks.
        ASSERT_EQ(deflateInit2(&z, strategy == Z_HUFFMAN_ONLY ? 0 : 6, Z_DEFLATED, 15, 8, strategy), Z_OK);
        Bytes out(compressBound(static_cast<uLong>(rows.size())) + 64);
        z.next_in = rows.data();
        z.avail_in = static_cast<uInt>(rows.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        // Everything goes through in one call, which returns Z_STREAM_END only if the output
        // buffer holds the whole stream.
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        out.resize(z.total_out);
        deflateEnd(&z);
        streams.push_back(out);
    }
    // A fixed seed makes each run damage the same places, so the case number and position in a
    // failure message can be found again.
    std::uint32_t random = 12345;
    const auto next = [&random] { return random = random * 1103515245u + 12345u; };
    int cases = 0, differentRows = 0;
    for (const Bytes& valid : streams) {
        for (int k = 0; k < 400; ++k) {
            Bytes damaged = valid;
            // The position runs from 2 to the last byte: the zlib header stays whole, and a cut
            // there always removes at least one byte.
            const std::size_t at = 2 + next() % (damaged.size() - 2);
            switch (k % 3) {
            case 0: damaged[at] ^= static_cast<std::uint8_t>(1u << (next() % 8)); break;
            case 1: damaged[at] = static_cast<std::uint8_t>(next() >> 8); break;
            default: damaged.resize(at); break;
            }
            // Two sources over the same bytes, since reading moves a source's position.
            MemorySource zlibSource(damaged), isalSource(damaged);
            const Inflated zlib = ReadAll(zlibSource, damaged.size(), shape, 40, InflaterBackend::Zlib);
            const Inflated isal = ReadAll(isalSource, damaged.size(), shape, 40, InflaterBackend::Isal);
            ++cases;
            EXPECT_EQ(zlib.results.back(), isal.results.back()) << "case " << k << " at " << at;
            // Full differences are only counted here and reported once after the loops, so one
            // disagreement does not print the results of up to 1200 cases.
            if (zlib.results != isal.results || zlib.rows != isal.rows) ++differentRows;
        }
    }
    EXPECT_EQ(differentRows, 0) << "of " << cases << " damaged streams";
}

// Backends() is evaluated when the suite is set up, so a build without Isal gets the zlib tests
// alone and not failing ones.
INSTANTIATE_TEST_SUITE_P(Backends, ZipRowInflaterOn, ::testing::ValuesIn(Backends()),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
