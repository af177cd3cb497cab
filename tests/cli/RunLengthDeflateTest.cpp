// The run-length deflate encoder: what it writes inflates with zlib to the
// input, alone and as bands joined into one zlib stream, over inputs that take
// each of its paths (runs, literals, stored blocks, block boundaries); its
// length limiter keeps codes complete and within bounds on counts whose
// optimal codes are far too long.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "cli/deflate/RunLengthDeflate.h"
#include "cli/writers/Checksums.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kBlock = psd30::kRunLengthBlockSymbols;

// Noise with short and long runs: every symbol kind in every block.
Bytes Mixed(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < size;) {
        state = state * 1664525u + 1013904223u;
        const std::size_t run = (state >> 28) < 3 ? (state >> 16) % 300 + 1 : 1;
        for (std::size_t k = 0; k < run && i < size; ++k) bytes[i++] = static_cast<std::uint8_t>(state >> 8 & 0x1F);
    }
    return bytes;
}

Bytes Random(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t state = 7;
    for (auto& b : bytes) b = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    return bytes;
}

// Inflates raw deflate data, expecting the stream to end exactly at its end
// (ended) or to stop byte-aligned with the stream open.
Bytes Inflate(const Bytes& deflated, std::size_t expected, bool ended) {
    Bytes inflated(expected + 1);
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    stream.next_in = const_cast<Bytef*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = inflated.data();
    stream.avail_out = static_cast<uInt>(inflated.size());
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    EXPECT_EQ(result, ended ? Z_STREAM_END : Z_OK);
    EXPECT_EQ(stream.avail_in, 0u);
    inflated.resize(stream.total_out);
    inflateEnd(&stream);
    return inflated;
}

Bytes Compress(psd30::BandDeflater& deflater, const Bytes& band, bool last) {
    psd30::UninitialisedBytes out;
    EXPECT_TRUE(deflater.Compress(band, last, out));
    return Bytes(out.begin(), out.end());
}

struct Case {
    std::string name;
    Bytes bytes;
};

std::vector<Case> Cases() {
    std::vector<Case> cases = {{"empty", {}},
                               {"one byte", {42}},
                               {"two equal bytes", {9, 9}},
                               {"three equal bytes", {9, 9, 9}},
                               // Runs of 258 bytes each take one symbol: more than a block's worth.
                               {"equal bytes", Bytes(kBlock * 258 + 1000, 0xAB)},
                               {"random bytes", Random(200000)},
                               {"alternating bytes", Bytes(3 * kBlock)},
                               {"mixed", Mixed(4 * kBlock, 1)}};
    for (std::size_t i = 0; i < cases[6].bytes.size(); ++i) cases[6].bytes[i] = static_cast<std::uint8_t>(i % 2 * 200);
    // Literals up to two symbols before the first block's end, then a run of a thousand.
    Bytes crossing(kBlock - 2);
    for (std::size_t i = 0; i < crossing.size(); ++i) crossing[i] = static_cast<std::uint8_t>(i % 2);
    crossing.insert(crossing.end(), 1000, 7);
    crossing.push_back(8);
    cases.push_back({"run across a block boundary", crossing});
    for (const std::size_t size : {kBlock - 1, kBlock, kBlock + 1, 2 * kBlock - 1, 2 * kBlock, 2 * kBlock + 1}) {
        Bytes literals(size);
        for (std::size_t i = 0; i < size; ++i) literals[i] = static_cast<std::uint8_t>(i * 7 % 5 + (i / 13) % 3 * 9);
        cases.push_back({"literals of " + std::to_string(size), literals});
    }
    return cases;
}

TEST(RunLengthDeflate, EveryBandInflatesToItsBytes) {
    const std::unique_ptr<psd30::BandDeflater> deflater = psd30::MakeRunLengthBandDeflater();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        for (const bool last : {true, false}) {
            const Bytes deflated = Compress(*deflater, c.bytes, last);
            EXPECT_EQ(Inflate(deflated, c.bytes.size(), last), c.bytes) << (last ? "last" : "not last");
            if (!last) {
                ASSERT_GE(deflated.size(), 4u);
                EXPECT_TRUE(std::equal(deflated.end() - 4, deflated.end(), Bytes{0, 0, 0xFF, 0xFF}.begin()))
                    << "a band left open ends with an empty stored block";
            }
        }
    }
}

TEST(RunLengthDeflate, IncompressibleBytesAreStored) {
    const Bytes bytes = Random(300000);
    const Bytes deflated = Compress(*psd30::MakeRunLengthBandDeflater(), bytes, true);
    // Five bytes per stored block of at most 64 KiB - 1, and one where the Huffman blocks end.
    EXPECT_LE(deflated.size(), bytes.size() + 5 * (bytes.size() / 65535 + 1) + 5 * (bytes.size() / kBlock + 1));
}

TEST(RunLengthDeflate, LongRunsCompressToFewBytes) {
    const Bytes bytes(kBlock * 258 + 1000, 0xAB);
    EXPECT_LT(Compress(*psd30::MakeRunLengthBandDeflater(), bytes, true).size(), bytes.size() / 1000);
}

// Bands of one input joined under one zlib header and Adler-32 are the PNG's
// stream; a band's bytes depend on it alone, not on the bands before.
TEST(RunLengthDeflate, JoinedBandsAreOneZlibStream) {
    const Bytes data = Mixed(5 * kBlock + 123, 2);
    const std::unique_ptr<psd30::BandDeflater> deflater = psd30::MakeRunLengthBandDeflater();
    for (const std::size_t band : {std::size_t{1}, std::size_t{1000}, kBlock, kBlock + 1, data.size()}) {
        SCOPED_TRACE("bands of " + std::to_string(band));
        const std::size_t total = band == 1 ? 3000 : data.size();
        Bytes stream = {0x78, 0x01};
        std::uint32_t adler = 1;
        for (std::size_t at = 0; at < total; at += band) {
            const Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(at),
                              data.begin() + static_cast<std::ptrdiff_t>(std::min(total, at + band)));
            const bool last = at + piece.size() == total;
            const Bytes deflated = Compress(*deflater, piece, last);
            EXPECT_EQ(Compress(*psd30::MakeRunLengthBandDeflater(), piece, last), deflated) << "at " << at;
            stream.insert(stream.end(), deflated.begin(), deflated.end());
            adler = psd30::CombineAdler32(adler, psd30::Adler32(1, piece), piece.size());
        }
        for (const int shift : {24, 16, 8, 0}) stream.push_back(static_cast<std::uint8_t>(adler >> shift));
        Bytes inflated(total);
        uLongf size = static_cast<uLongf>(inflated.size());
        ASSERT_EQ(uncompress(inflated.data(), &size, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
        EXPECT_EQ(size, total);
        EXPECT_TRUE(std::equal(inflated.begin(), inflated.end(), data.begin()));
    }
}

// Kraft's sum of the lengths in units of 2^-maxBits: 2^maxBits for a complete code.
std::uint64_t CodeSpace(const std::vector<std::uint8_t>& lengths, unsigned maxBits) {
    std::uint64_t space = 0;
    for (const std::uint8_t length : lengths) {
        if (length != 0) space += std::uint64_t{1} << (maxBits - length);
    }
    return space;
}

std::vector<std::uint32_t> Fibonacci(std::size_t count) {
    std::vector<std::uint32_t> counts = {1, 1};
    while (counts.size() < count) counts.push_back(counts[counts.size() - 1] + counts[counts.size() - 2]);
    return counts;
}

TEST(RunLengthDeflate, CodeLengthsStayWithinTheLimit) {
    struct Limit {
        std::vector<std::uint32_t> counts;
        unsigned maxBits;
    };
    std::vector<std::uint32_t> literals(286, 0);  // a literal/length alphabet, Fibonacci counts on a few symbols
    const std::vector<std::uint32_t> fibonacci = Fibonacci(40);
    for (std::size_t i = 0; i < fibonacci.size(); ++i) literals[i * 7] = fibonacci[i];
    std::vector<std::uint32_t> flat(286, 1000);
    flat[3] = 1;
    const Limit limits[] = {{Fibonacci(30), 15}, {Fibonacci(19), 7}, {literals, 15}, {Fibonacci(45), 15}, {flat, 15},
                            {{5, 0, 5}, 7}};
    for (const Limit& limit : limits) {
        SCOPED_TRACE(std::to_string(limit.counts.size()) + " symbols, " + std::to_string(limit.maxBits) + " bits");
        const std::vector<std::uint8_t> lengths = psd30::LimitedCodeLengths(limit.counts, limit.maxBits);
        ASSERT_EQ(lengths.size(), limit.counts.size());
        EXPECT_EQ(CodeSpace(lengths, limit.maxBits), std::uint64_t{1} << limit.maxBits) << "complete";
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            EXPECT_LE(lengths[s], limit.maxBits);
            EXPECT_EQ(lengths[s] == 0, limit.counts[s] == 0) << "symbol " << s;
            for (std::size_t t = 0; t < lengths.size(); ++t) {
                if (limit.counts[s] != 0 && limit.counts[s] < limit.counts[t]) {
                    EXPECT_GE(lengths[s], lengths[t]) << "a rarer symbol's code is not shorter";
                }
            }
        }
    }
}

TEST(RunLengthDeflate, CodeLengthsAreOptimalWithinTheLimit) {
    const std::vector<std::uint32_t> counts = {1, 1, 2, 4, 0, 8};
    EXPECT_EQ(psd30::LimitedCodeLengths(counts, 15), (std::vector<std::uint8_t>{4, 4, 3, 2, 0, 1}));
    // The same counts under a limit of three bits: the cost 1*3 + 1*3 + 2*3 + 4*3 + 8*1 = 32 is the least.
    EXPECT_EQ(psd30::LimitedCodeLengths(counts, 3), (std::vector<std::uint8_t>{3, 3, 3, 3, 0, 1}));
    EXPECT_EQ(psd30::LimitedCodeLengths(std::vector<std::uint32_t>{0, 9, 0}, 7), (std::vector<std::uint8_t>{0, 1, 0}));
    EXPECT_EQ(psd30::LimitedCodeLengths(std::vector<std::uint32_t>(4, 0), 7), std::vector<std::uint8_t>(4, 0));
}

}  // namespace
