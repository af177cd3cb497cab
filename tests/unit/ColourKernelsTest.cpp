// CMYK by multiplication, un-matting from white and the transparent index,
// against the formulas written out in floating point: exhaustively at 8 bits,
// on every edge and a dense grid at 16 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pixels/ColourKernels.h"

namespace {

// Compares the row kernels with slow reference formulas in double precision. The multiply and
// un-matte tests flatten pairs of inputs into two parallel arrays, call the kernel once on the
// whole lot and compare element by element, so position i names one pair. At 8 bits that is all
// 65536 pairs; at 16 bits WideSamples is crossed with itself. Palette expansion has no formula and
// is compared with the palette itself.
std::uint32_t MultipliedDirect(std::uint32_t ink, std::uint32_t black, std::uint32_t n) {
    // Adding half of n before the division rounds to the nearest level: 200 and 100 at n = 255
    // give (20000 + 127) / 255 = 78.9, floored to 78.
    return static_cast<std::uint32_t>(std::floor((static_cast<double>(ink) * black + std::floor(n / 2.0)) / n));
}

std::uint32_t UnmattedDirect(std::uint32_t c, std::uint32_t a, std::uint32_t m) {
    if (a == 0) return 0;
    // The double comes first so that c + a - m can go below zero instead of wrapping: c = 10, a =
    // 100, m = 255 gives -145, which the clamp turns into 0, while c = 200, a = 128 gives 73 * 255
    // / 128 = 145.4 and so 145.
    const double x = (static_cast<double>(c) + a - m) * m / a;
    return static_cast<std::uint32_t>(std::fmin(m, std::fmax(0.0, std::floor(x + 0.5))));
}

// 0, 1, the middle, the top, and a grid of the 16-bit range.
std::vector<std::uint32_t> WideSamples() {
    std::vector<std::uint32_t> out = {0, 1, 2, 32767, 32768, 65534, 65535};
    // Steps of 251 from 3 up to 65514 add 262 values to the seven above, so crossing the list with
    // itself makes 269 * 269 = 72361 pairs.
    for (std::uint32_t v = 3; v < 65535; v += 251) out.push_back(v);
    return out;
}

TEST(MultiplyByBlack, EqualsTheFormulaAtEveryEightBitPair) {
    std::vector<std::uint8_t> inks, black;
    for (unsigned c = 0; c < 256; ++c) {
        for (unsigned k = 0; k < 256; ++k) {
            inks.push_back(static_cast<std::uint8_t>(c));
            black.push_back(static_cast<std::uint8_t>(k));
        }
    }
    std::vector<std::uint8_t> levels(inks.size());
    MultiplyByBlack(inks.data(), black.data(), inks.size(), levels.data());
    for (std::size_t i = 0; i < inks.size(); ++i) ASSERT_EQ(levels[i], MultipliedDirect(inks[i], black[i], 255)) << i;
    // Overwrites the inputs, so it has to follow the loop that still reads them.
    MultiplyByBlack(inks.data(), black.data(), inks.size(), inks.data());  // in place
    EXPECT_EQ(inks, levels);
}

TEST(MultiplyByBlack, EqualsTheFormulaAtSixteenBits) {
    std::vector<std::uint16_t> inks, black;
    for (std::uint32_t c : WideSamples()) {
        for (std::uint32_t k : WideSamples()) {
            inks.push_back(static_cast<std::uint16_t>(c));
            black.push_back(static_cast<std::uint16_t>(k));
        }
    }
    std::vector<std::uint16_t> levels(inks.size());
    MultiplyByBlack(inks.data(), black.data(), inks.size(), levels.data());
    for (std::size_t i = 0; i < inks.size(); ++i) ASSERT_EQ(levels[i], MultipliedDirect(inks[i], black[i], 65535)) << i;
    EXPECT_EQ(MultiplyLevels(std::uint16_t{65535}, std::uint16_t{65535}), 65535);  // no ink: white
    EXPECT_EQ(MultiplyLevels(std::uint8_t{200}, std::uint8_t{0}), 0);              // full black
}

TEST(UnmatteRow, EqualsTheFormulaAtEveryEightBitPair) {
    std::vector<std::uint8_t> colours, alpha;
    for (unsigned c = 0; c < 256; ++c) {
        for (unsigned a = 0; a < 256; ++a) {
            colours.push_back(static_cast<std::uint8_t>(c));
            alpha.push_back(static_cast<std::uint8_t>(a));
        }
    }
    // The kernel rewrites its colour row, so colours stays as the input for the comparison.
    std::vector<std::uint8_t> unmatted = colours;
    UnmatteRow(unmatted.data(), alpha.data(), unmatted.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        ASSERT_EQ(unmatted[i], UnmattedDirect(colours[i], alpha[i], 255)) << int{colours[i]} << " " << int{alpha[i]};
        if (alpha[i] == 0) {
            ASSERT_EQ(unmatted[i], 0);
        }
        if (alpha[i] == 255) {
            ASSERT_EQ(unmatted[i], colours[i]);
        }
    }
}

TEST(UnmatteRow, EqualsTheFormulaAtSixteenBits) {
    std::vector<std::uint16_t> colours, alpha;
    for (std::uint32_t c : WideSamples()) {
        for (std::uint32_t a : WideSamples()) {
            colours.push_back(static_cast<std::uint16_t>(c));
            alpha.push_back(static_cast<std::uint16_t>(a));
        }
    }
    std::vector<std::uint16_t> unmatted = colours;
    UnmatteRow(unmatted.data(), alpha.data(), unmatted.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        ASSERT_EQ(unmatted[i], UnmattedDirect(colours[i], alpha[i], 65535)) << colours[i] << " " << alpha[i];
        if (alpha[i] == 0) {
            ASSERT_EQ(unmatted[i], 0);
        }
        if (alpha[i] == 65535) {
            ASSERT_EQ(unmatted[i], colours[i]);
        }
    }
}

TEST(IndexedRowToRgba, TheTransparentIndexAloneGetsAlphaZero) {
    std::vector<std::uint8_t> palette(768);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 3 + 1);
    const std::vector<std::uint8_t> indexes = {0, 5, 255, 5, 4};
    std::vector<std::uint8_t> rgba(4 * indexes.size());
    IndexedRowToRgba(indexes.data(), indexes.size(), palette.data(), 5, rgba.data());
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        // The transparent pixel keeps its palette colour too; for index 5 that is 46, 49, 52, and
        // only its alpha differs.
        for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(rgba[4 * i + c], palette[3 * indexes[i] + c]);
        EXPECT_EQ(rgba[4 * i + 3], indexes[i] == 5 ? 0 : 255);
    }
}

}  // namespace
