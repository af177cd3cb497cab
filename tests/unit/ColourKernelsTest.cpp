// CMYK by multiplication, un-matting from white and the transparent index,
// against the formulas written out in floating point: exhaustively at 8 bits,
// on every edge and a dense grid at 16 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pixels/ColourKernels.h"

namespace {

// Rounds ink * black / n to the nearest level by adding half of n before the floor. With ink 200,
// black 150 and n 255: 30000 + 127 = 30127, over 255 is 118.1, so 118, where the plain quotient
// 117.6 would have been cut to 117.
std::uint32_t MultipliedDirect(std::uint32_t ink, std::uint32_t black, std::uint32_t n) {
    return static_cast<std::uint32_t>(std::floor((static_cast<double>(ink) * black + std::floor(n / 2.0)) / n));
}

// Solves the blend over white for the ink colour and rounds half up. With c 191, a 128 and m 255:
// (191 + 128 - 255) * 255 / 128 = 127.5, which gives 128. Zero alpha returns first because it
// would divide by zero. The cast comes first so that c + a below m turns negative and is clamped
// to 0; unsigned arithmetic would wrap.
std::uint32_t UnmattedDirect(std::uint32_t c, std::uint32_t a, std::uint32_t m) {
    if (a == 0) return 0;
    const double x = (static_cast<double>(c) + a - m) * m / a;
    return static_cast<std::uint32_t>(std::fmin(m, std::fmax(0.0, std::floor(x + 0.5))));
}

// 0, 1, the middle, the top, and a grid of the 16-bit range.
std::vector<std::uint32_t> WideSamples() {
    std::vector<std::uint32_t> out = {0, 1, 2, 32767, 32768, 65534, 65535};
    // Adds 262 values, 3 to 65514, so a test over pairs runs about 72000 cases instead of four
    // thousand million.
    for (std::uint32_t v = 3; v < 65535; v += 251) out.push_back(v);
    return out;
}

TEST(MultiplyLevels, EqualsTheFormulaAtEveryEightBitPair) {
    for (unsigned c = 0; c < 256; ++c) {
        for (unsigned k = 0; k < 256; ++k) {
            const std::uint8_t level = MultiplyLevels(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(k));
            ASSERT_EQ(level, MultipliedDirect(c, k, 255)) << c << " " << k;
        }
    }
}

TEST(MultiplyLevels, EqualsTheFormulaAtSixteenBits) {
    for (std::uint32_t c : WideSamples()) {
        for (std::uint32_t k : WideSamples()) {
            const std::uint16_t level = MultiplyLevels(static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(k));
            ASSERT_EQ(level, MultipliedDirect(c, k, 65535)) << c << " " << k;
        }
    }
    EXPECT_EQ(MultiplyLevels(std::uint16_t{65535}, std::uint16_t{65535}), 65535);  // no ink: white
    EXPECT_EQ(MultiplyLevels(std::uint8_t{200}, std::uint8_t{0}), 0);              // full black
}

TEST(UnmatteLevel, EqualsTheFormulaAtEveryEightBitPair) {
    for (std::uint32_t c = 0; c < 256; ++c) {
        for (std::uint32_t a = 0; a < 256; ++a) {
            const std::uint32_t unmatted = UnmatteLevel(c, a, 255);
            ASSERT_EQ(unmatted, UnmattedDirect(c, a, 255)) << c << " " << a;
            if (a == 0) {
                ASSERT_EQ(unmatted, 0u);
            }
            // At full alpha the formula collapses to c itself, so this holds the kernel to a plain
            // identity and not just to the reference.
            if (a == 255) {
                ASSERT_EQ(unmatted, c);
            }
        }
    }
}

TEST(UnmatteLevel, EqualsTheFormulaAtSixteenBits) {
    for (std::uint32_t c : WideSamples()) {
        for (std::uint32_t a : WideSamples()) {
            const std::uint32_t unmatted = UnmatteLevel(c, a, 65535);
            ASSERT_EQ(unmatted, UnmattedDirect(c, a, 65535)) << c << " " << a;
            if (a == 0) {
                ASSERT_EQ(unmatted, 0u);
            }
            if (a == 65535) {
                ASSERT_EQ(unmatted, c);
            }
        }
    }
}

TEST(IndexedRowToRgba, TheTransparentIndexAloneGetsAlphaZero) {
    std::vector<std::uint8_t> palette(768);
    // Consecutive bytes step by 3 modulo 256 and neighbouring entries by 9, so a lookup one byte
    // or one entry off shows up. Entry 5 holds 46, 49, 52.
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 3 + 1);
    const std::vector<std::uint8_t> indexes = {0, 5, 255, 5, 4};
    std::vector<std::uint8_t> rgba(4 * indexes.size());
    IndexedRowToRgba(indexes.data(), indexes.size(), palette.data(), 5, rgba.data());
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(rgba[4 * i + c], palette[3 * indexes[i] + c]);
        // Only alpha marks the transparent pixels; the loop above requires their palette colour to
        // be kept.
        EXPECT_EQ(rgba[4 * i + 3], indexes[i] == 5 ? 0 : 255);
    }
}

}  // namespace
