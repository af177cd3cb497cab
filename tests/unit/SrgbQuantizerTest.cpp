// SrgbQuantizer and the 32-bit float rows: every result equal to the formula
// floor(m × s(x) + 0.5) computed directly with pow, densely over all floats
// of [0, 1], at and around every level's boundary and the start of every short
// span of x, and at the edge values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "pixels/SrgbQuantizer.h"

namespace {

// The formula as written, one sample at a time.
double Curve(double f) { return f <= 0.0031308 ? 12.92 * f : 1.055 * std::pow(f, 1.0 / 2.4) - 0.055; }
// Adding 0.5 before floor rounds to the nearest level, with ties going up. For f = 0.5 and maximum
// 255 the curve gives about 0.7354, times 255 is 187.52, so the level is 188.
std::uint32_t Direct(double f, double maximum) { return static_cast<std::uint32_t>(std::floor(maximum * Curve(f) + 0.5)); }
// Brings a sample into [0, 1] before the formula is applied: NaN and negative values become 0,
// +infinity becomes 1.
double Sanitized(double f) { return std::isnan(f) ? 0.0 : std::fmin(1.0, std::fmax(0.0, f)); }

std::vector<std::uint8_t> BigEndianFloats(const std::vector<float>& values) {
    std::vector<std::uint8_t> out;
    for (float v : values) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        // The highest byte goes out first whatever the machine's own order: 1.0f is 0x3F800000 and
        // becomes 3F 80 00 00.
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    return out;
}

// The parameter is the highest level, 255 or 65535.
class SrgbQuantizerExactness : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SrgbQuantizerExactness, EqualsTheFormulaOverADenseSetOfFloats) {
    const auto quantizer = SrgbQuantizer::Make(GetParam());
    ASSERT_TRUE(quantizer);
    const auto one = std::bit_cast<std::uint32_t>(1.0f);
    // Bit patterns of non-negative floats rise with their values, so counting the pattern up walks
    // from 0 through the denormals towards 1. A step of 61 tries about 17.5 million floats.
    for (std::uint32_t bits = 0; bits <= one; bits += 61) {
        const double f = std::bit_cast<float>(bits);
        ASSERT_EQ(quantizer->Level(f), Direct(f, GetParam())) << "at " << f;
    }
}

TEST_P(SrgbQuantizerExactness, EqualsTheFormulaAroundEveryLevelBoundary) {
    const std::uint32_t maximum = GetParam();
    const auto quantizer = SrgbQuantizer::Make(maximum);
    ASSERT_TRUE(quantizer);
    for (std::uint32_t level = 1; level <= maximum; ++level) {
        // Where the level begins, by the curve's inverse; the doubles nearby.
        const double s = (level - 0.5) / maximum;
        // A level begins where maximum × s(x) reaches level − 0.5. Level 1 of 255 gives s =
        // 0.00196, on the linear part, and so x = 0.000152.
        const double boundary = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        const auto centre = std::bit_cast<std::uint64_t>(boundary);
        // The inverse is itself rounded, so the true switch may lie a few doubles to either side;
        // stepping through the bit patterns visits the 40 neighbours each way.
        for (std::uint64_t u = centre - 40; u <= centre + 40; ++u) {
            const double x = std::bit_cast<double>(u);
            if (x > 1.0) break;
            ASSERT_EQ(quantizer->Level(x), Direct(x, maximum)) << "level " << level << " at " << x;
        }
    }
    // And across the end of the curve's linear part.
    const auto end = std::bit_cast<std::uint64_t>(0.0031308);
    // The formula changes from the line to the power at this value, so both sides are compared
    // double by double.
    for (std::uint64_t u = end - 1000; u <= end + 1000; ++u) {
        ASSERT_EQ(quantizer->Level(std::bit_cast<double>(u)), Direct(std::bit_cast<double>(u), maximum));
    }
}

// Where short spans of x begin (4096 to an octave over the power part, finer
// than any lookup of x's leading bits), the doubles either side, and 1. With
// the level boundaries above, these are where a lookup that is exact
// elsewhere could be wrong.
TEST_P(SrgbQuantizerExactness, EqualsTheFormulaAtTheStartOfEveryShortSpan) {
    const std::uint32_t maximum = GetParam();
    const auto quantizer = SrgbQuantizer::Make(maximum);
    ASSERT_TRUE(quantizer);
    for (int octave = -10; octave < 0; ++octave) {
        for (int k = 0; k < 4096; ++k) {
            const double start = std::ldexp(1.0 + k / 4096.0, octave);
            for (const double x : {std::nextafter(start, 0.0), start, std::nextafter(start, 2.0)}) {
                ASSERT_EQ(quantizer->Level(x), Direct(x, maximum)) << "at " << x;
            }
        }
    }
    EXPECT_EQ(quantizer->Level(1.0), maximum);
    EXPECT_EQ(quantizer->Level(std::nextafter(1.0, 0.0)), Direct(std::nextafter(1.0, 0.0), maximum));
}

INSTANTIATE_TEST_SUITE_P(Maxima, SrgbQuantizerExactness, ::testing::Values(255u, 1000u, 65535u));

// The spelled-out checks below use fixed positions in this list, so a new value belongs at its
// end.
const std::vector<float> kEdgeValues = {0.0f, -0.0f, 0.0031308f, 0.5f, 1.0f, 1.5f, -0.25f,
                                        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(), 1e-40f /* denormal */,
                                        std::numeric_limits<float>::min(), std::nextafter(1.0f, 0.0f)};

TEST(FloatRowToWide, EdgeValuesThroughTheCurveAndLinearly) {
    const auto curve = SrgbQuantizer::Make(65535);
    ASSERT_TRUE(curve);
    const std::vector<std::uint8_t> row = BigEndianFloats(kEdgeValues);
    std::vector<std::uint16_t> throughCurve(kEdgeValues.size()), linear(kEdgeValues.size());
    FloatRowToWide(row.data(), kEdgeValues.size(), curve.get(), throughCurve.data());
    // A null quantizer selects the linear scaling without the curve.
    FloatRowToWide(row.data(), kEdgeValues.size(), nullptr, linear.data());
    for (std::size_t i = 0; i < kEdgeValues.size(); ++i) {
        const double f = Sanitized(kEdgeValues[i]);
        EXPECT_EQ(throughCurve[i], Direct(f, 65535)) << kEdgeValues[i];
        EXPECT_EQ(linear[i], static_cast<std::uint32_t>(std::floor(65535.0 * f + 0.5))) << kEdgeValues[i];
    }
    // Spelled out: 0, 0.0031308 (12.92 × it = 0.0404499...), 0.5, 1, above 1, negative, NaN, ±infinity.
    EXPECT_EQ(throughCurve[0], 0);
    // 0.04045 × 65535 is about 2650.9, which rounds to 2651.
    EXPECT_EQ(throughCurve[2], 2651);
    EXPECT_EQ(throughCurve[3], 48192);
    EXPECT_EQ(throughCurve[4], 65535);
    EXPECT_EQ(throughCurve[5], 65535);
    EXPECT_EQ(throughCurve[6], 0);
    EXPECT_EQ(throughCurve[7], 0);
    EXPECT_EQ(throughCurve[8], 65535);
    EXPECT_EQ(throughCurve[9], 0);
    // 65535 × 0.5 + 0.5 is exactly 32768, so the tie goes up.
    EXPECT_EQ(linear[3], 32768);
}

TEST(UnmattedFloatRowToWide, UnmattesTheLinearValuesBeforeTheCurve) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> colours = {0.75f, 0.75f, 0.3f, 0.9f, 1.0f, 0.2f, 0.6f, 2.0f};
    const std::vector<float> alphas = {0.5f, 0.0f, 1.0f, 0.25f, 0.001f, 0.5f, nan, 0.5f};
    const auto curve = SrgbQuantizer::Make(65535);
    ASSERT_TRUE(curve);
    std::vector<std::uint16_t> got(colours.size());
    // The temporary byte vectors live until the end of this statement, long enough for the call to
    // read them through data().
    UnmattedFloatRowToWide(BigEndianFloats(colours).data(), BigEndianFloats(alphas).data(), colours.size(), curve.get(),
                           got.data());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const double a = Sanitized(alphas[i]);
        const double c = Sanitized(colours[i]);
        // Undoes a blend with white, c = a × f + (1 − a). Entry 3 gives (0.9 + 0.25 − 1) / 0.25 =
        // 0.6. Zero alpha is handled apart because it would divide by zero, and the outer clamp
        // catches results below 0 or above 1.
        const double unmatted = a > 0.0 ? Sanitized((c + a - 1.0) / a) : 0.0;
        EXPECT_EQ(got[i], Direct(unmatted, 65535)) << i;
    }
    EXPECT_EQ(got[0], Direct(0.5, 65535));  // (0.75 + 0.5 − 1) / 0.5
    EXPECT_EQ(got[1], 0);                   // a = 0
    // Widened from the float, because the row holds 0.3f and not the double 0.3.
    EXPECT_EQ(got[2], Direct(double{0.3f}, 65535));  // a = 1 leaves the colour
    EXPECT_EQ(got[5], 0);                   // c + a − 1 < 0
    EXPECT_EQ(got[6], 0);                   // NaN alpha is 0
}

}  // namespace
