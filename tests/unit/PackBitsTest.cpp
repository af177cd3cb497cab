// DecodePackBits: runs, cuts at the row's end, coded bytes that end early, and
// the bounds on both sides (checked with guard bytes around each buffer).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pixels/PackBits.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks DecodePackBits against a table of worked cases and then against a simple decoder on
// pseudo-random input. A header byte is taken as signed: n from 0 to 127 copies the next n + 1
// bytes, and a negative n repeats the next byte 1 - n times, with -128 giving 129 copies and not a
// skipped byte. Decoding ends when either the coded bytes or the row runs out, and the return
// value is the number of bytes written.
Bytes Repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The expected bytes may be fewer than outputLength, since the coded bytes can run out before the
// row is full.
struct Case {
    std::string name;
    Bytes coded;
    std::size_t outputLength;
    Bytes expected;  // the bytes written; nothing past outputLength is touched
};

// In the first case 0xFE is -2 and gives three copies of 0x41, then 0x00 copies the single byte
// 0x42: four bytes in a row of five. In the last case 0x81 is -127 and gives 128 copies, so the
// third run has room for 300 - 256 = 44.
std::vector<Case> Cases() {
    // 0x7F announces 128 bytes, the longest literal. The expected output is the same data without
    // this header.
    Bytes literal128 = {0x7F};
    for (int i = 0; i < 128; ++i) literal128.push_back(static_cast<std::uint8_t>(i));
    Bytes literal128Out(literal128.begin() + 1, literal128.end());
    return {
        {"repeat of three then the next header", {0xFE, 0x41, 0x00, 0x42}, 5, {0x41, 0x41, 0x41, 0x42}},
        {"-128 repeats 129 times", {0x80, 0x41}, 200, Repeat(129, 0x41)},
        {"-128 cut at the row's end", {0x80, 0x41, 0x00, 0x99}, 10, Repeat(10, 0x41)},
        {"literal of three", {0x02, 0x0A, 0x0B, 0x0C}, 3, {0x0A, 0x0B, 0x0C}},
        {"literal of one", {0x00, 0x7F}, 1, {0x7F}},
        {"literal of 128", literal128, 128, literal128Out},
        {"FF repeats twice", {0xFF, 0x05}, 2, {0x05, 0x05}},
        {"literal cut at the row's end", {0x03, 1, 2, 3, 4}, 2, {1, 2}},
        {"coded bytes end early", {0x02, 0x01, 0x02, 0x03}, 100, {1, 2, 3}},
        {"literal promising more than the coded bytes hold", {0x05, 1, 2}, 10, {1, 2}},
        {"repeat header with no byte after it", {0x00, 0x09, 0xFD}, 10, {0x09}},
        {"empty input", {}, 10, {}},
        {"empty output", {0x00, 0x01}, 0, {}},
        {"many long runs", Concat(Concat(Bytes{0x81, 7}, Bytes{0x81, 8}), Concat(literal128, Bytes{0x81, 9})), 512,
         Concat(Concat(Repeat(128, 7), Repeat(128, 8)), Concat(literal128Out, Repeat(128, 9)))},
        {"three repeats, the last cut at the row's end", Concat(Repeat(1, 0x81), Concat(Bytes{3}, Concat(Bytes{0x81, 4}, Bytes{0x81, 5}))),
         300, Concat(Concat(Repeat(128, 3), Repeat(128, 4)), Repeat(44, 5))},
    };
}

TEST(PackBitsTest, DecodesEveryCaseWithinBothBuffers) {
    constexpr std::uint8_t kGuard = 0xEE;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Guard bytes after the coded bytes and around the output catch any
        // read or write outside the given lengths.
        Bytes source = c.coded;
        // A decoder that read on into these bytes would take 0x7F as a header or as data and write
        // more than expected.
        source.insert(source.end(), 256, 0x7F);
        Bytes output(c.outputLength + 2 * 256, kGuard);
        // The decoder is told the coded length without the guard, and its output starts 256 bytes
        // into the buffer.
        const std::size_t written = DecodePackBits(source.data(), c.coded.size(), output.data() + 256, c.outputLength);
        ASSERT_EQ(written, c.expected.size());
        EXPECT_EQ(Bytes(output.begin() + 256, output.begin() + 256 + static_cast<std::ptrdiff_t>(written)), c.expected);
        for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(output[i], kGuard) << "before the output at " << i;
        for (std::size_t i = 256 + c.outputLength; i < output.size(); ++i) ASSERT_EQ(output[i], kGuard) << "after " << i;
    }
}

// Photo-like rows mixing short literals and repeats decode to what a byte-by-
// byte reference decoder gives, whatever the row length.
TEST(PackBitsTest, MatchesAReferenceDecoderOnMixedRows) {
    // The fixed seed and the wrapping 32-bit arithmetic repeat the same sequence on every run, so
    // a reported trial number can be reproduced.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int trial = 0; trial < 200; ++trial) {
        Bytes coded;
        const std::size_t codedLength = next() % 2000;
        while (coded.size() < codedLength) coded.push_back(static_cast<std::uint8_t>(next() >> 24));
        const std::size_t outputLength = next() % 3000;

        Bytes expected;
        for (std::size_t i = 0; i < coded.size() && expected.size() < outputLength;) {
            const auto h = static_cast<std::int8_t>(coded[i++]);
            if (h >= 0) {
                for (int k = 0; k <= h && i < coded.size() && expected.size() < outputLength; ++k)
                    expected.push_back(coded[i++]);
            } else {
                if (i >= coded.size()) break;
                const std::uint8_t v = coded[i++];
                // h is widened to int before the subtraction, so -128 gives 129 without overflow.
                for (int k = 0; k < 1 - h && expected.size() < outputLength; ++k) expected.push_back(v);
            }
        }
        // The extra byte is a guard directly behind the row.
        Bytes output(outputLength + 1, 0xEE);
        const std::size_t written = DecodePackBits(coded.data(), coded.size(), output.data(), outputLength);
        ASSERT_EQ(written, expected.size()) << "trial " << trial;
        ASSERT_EQ(Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(written)), expected)
            << "trial " << trial;
        ASSERT_EQ(output[outputLength], 0xEE);
    }
}

}  // namespace
