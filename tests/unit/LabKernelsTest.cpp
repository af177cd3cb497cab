// LabToRgb: equal to the Lab → XYZ (D50) → linear sRGB → curve formulas
// computed directly (pow per component), bit for bit: every 8-bit triple, a
// wide random set and the whole gray axis at 16 bits; whole rows (four pixels
// at a time where the processor allows, the last few alone) and single pixels
// (the one-at-a-time path); white and black exactly.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "pixels/LabKernels.h"

namespace {

// The inverse of the Lab companding function: a cube above 6/29 and a straight line below. Both
// branches give about 0.008856 at the edge, so there is no jump. A negative t takes the line and
// gives a negative result, which Clamp deals with later.
double Inverse(double t) {
    const double edge = 6.0 / 29.0;
    return t > edge ? t * t * t : 3.0 * (edge * edge) * (t - 4.0 / 29.0);
}
// Colours outside sRGB give linear values below 0 or above 1. They must be limited before
// Quantize, where a negative value could not be converted to unsigned and a large one would exceed
// the maximum.
double Clamp(double v) { return std::fmin(1.0, std::fmax(0.0, v)); }
// Applies the sRGB curve to f, which must lie in 0 to 1, then rounds halves up. For f = 1 the
// curve gives 1, and floor(255 + 0.5) is 255.
std::uint32_t Quantize(double f, double maximum) {
    const double s = f <= 0.0031308 ? 12.92 * f : 1.055 * std::pow(f, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint32_t>(std::floor(maximum * s + 0.5));
}

// The rules' formulas, at maximum m, from the stored samples.
std::array<std::uint32_t, 3> Direct(std::uint32_t ls, std::uint32_t as, std::uint32_t bs, bool wide) {
    const double m = wide ? 65535.0 : 255.0;
    const double l = 100.0 * ls / m;
    // The subtraction is done in double, so samples below the neutral point become negative
    // instead of wrapping as unsigned. Neutral is 128 or 32768; a sample of 255 means 127, and
    // 65535 means about 127.996.
    const double a = wide ? (as - 32768.0) / 256.0 : as - 128.0;
    const double b = wide ? (bs - 32768.0) / 256.0 : bs - 128.0;
    // For white, l = 100 gives fy = 1, so x, y and z become 0.96422, 1 and 0.82521, the D50 white,
    // which the matrix below takes to 1 in each component.
    const double fy = (l + 16.0) / 116.0;
    const double x = 0.96422 * Inverse(fy + a / 500.0);
    const double y = Inverse(fy);
    const double z = 0.82521 * Inverse(fy - b / 200.0);
    return {Quantize(Clamp(3.1338561 * x - 1.6168667 * y - 0.4906146 * z), m),
            Quantize(Clamp(-0.9787684 * x + 1.9161415 * y + 0.0334540 * z), m),
            Quantize(Clamp(0.0719453 * x - 0.2289914 * y + 1.4052427 * z), m)};
}

// Holds samples as parallel columns, one vector per component. Fill it with Add, run Convert, then
// compare with ExpectDirect, which reads the outputs by the same index as the inputs.
template <typename Sample>
struct Rows {
    std::vector<Sample> l, a, b, red, green, blue;
    void Add(std::uint32_t ls, std::uint32_t as, std::uint32_t bs) {
        l.push_back(static_cast<Sample>(ls));
        a.push_back(static_cast<Sample>(as));
        b.push_back(static_cast<Sample>(bs));
    }
    // Sizes the outputs to the current number of inputs and clears them. Call it after the last
    // Add: a later Add leaves the outputs short, and another call wipes the results.
    std::array<Sample*, 3> Outputs() {
        red.assign(l.size(), 0);
        green.assign(l.size(), 0);
        blue.assign(l.size(), 0);
        return {red.data(), green.data(), blue.data()};
    }
    void Convert(const LabToRgb& convert, bool onePixelAtATime) {
        const std::array<Sample*, 3> out = Outputs();
        // Either one call covers all pixels or each call covers one. An empty set has a step of 0,
        // but the loop body is then not entered.
        const std::size_t step = onePixelAtATime ? 1 : l.size();
        for (std::size_t i = 0; i < l.size(); i += step) {
            const std::array<Sample*, 3> at = {out[0] + i, out[1] + i, out[2] + i};
            // The choice is made at compile time, because the row function of the other width does
            // not take pointers to this sample type.
            if constexpr (sizeof(Sample) == 2) convert.Row16(&l[i], &a[i], &b[i], step, at);
            else convert.Row8(&l[i], &a[i], &b[i], step, at);
        }
    }
    void ExpectDirect(bool wide) const {
        for (std::size_t i = 0; i < l.size(); ++i) {
            const auto expected = Direct(l[i], a[i], b[i], wide);
            ASSERT_EQ((std::array<std::uint32_t, 3>{red[i], green[i], blue[i]}), expected)
                << "Lab " << l[i] << " " << a[i] << " " << b[i];
        }
    }
};

TEST(LabToRgb, EightBitsEqualTheFormulaForEveryTriple) {
    const auto convert = LabToRgb::Make(8);
    ASSERT_TRUE(convert);
    for (std::uint32_t l = 0; l < 256; ++l) {
        // One row per lightness holds 65,537 pixels at a time rather than all 16.7 million
        // triples.
        Rows<std::uint8_t> rows;
        for (std::uint32_t a = 0; a < 256; ++a) {
            for (std::uint32_t b = 0; b < 256; ++b) rows.Add(l, a, b);
        }
        rows.Add(l, 128, 128);  // a row whose length leaves pixels after the last four
        rows.Convert(*convert, false);
        rows.ExpectDirect(false);
    }
}

TEST(LabToRgb, EightBitsOnePixelAtATimeEqualTheFormula) {
    const auto convert = LabToRgb::Make(8);
    ASSERT_TRUE(convert);
    Rows<std::uint8_t> rows;
    for (std::uint32_t l = 0; l < 256; l += 3) {
        // The starting offsets shift the grid between rounds, so different a and b values are met:
        // l = 3 starts a at 3, and a = 8 starts b at 1.
        for (std::uint32_t a = l % 5; a < 256; a += 5) {
            for (std::uint32_t b = a % 7; b < 256; b += 7) rows.Add(l, a, b);
        }
        rows.Add(l, 0, 255);
        rows.Add(l, 255, 0);
    }
    rows.Convert(*convert, true);
    rows.ExpectDirect(false);
}

// A random set, the whole gray axis, and the extremes of a and b.
Rows<std::uint16_t> SixteenBitSample(int randomCount) {
    // The fixed seed gives the same samples on each run of a build, so a failure can be repeated.
    std::mt19937 random(12);
    std::uniform_int_distribution<std::uint32_t> sample(0, 65535);
    Rows<std::uint16_t> rows;
    for (int i = 0; i < randomCount; ++i) rows.Add(sample(random), sample(random), sample(random));
    for (std::uint32_t l = 0; l <= 65535; ++l) rows.Add(l, 32768, 32768);
    // 4369 is 65535 / 15, so l takes 16 evenly spaced values including both ends, each with the
    // four corners of a and b: 64 pixels.
    for (std::uint32_t l = 0; l <= 65535; l += 4369) {
        for (std::uint32_t a : {0u, 65535u}) {
            for (std::uint32_t b : {0u, 65535u}) rows.Add(l, a, b);
        }
    }
    rows.Add(65535, 32768, 32767);  // leaves pixels after the last four
    return rows;
}

TEST(LabToRgb, SixteenBitsEqualTheFormulaDensely) {
    const auto convert = LabToRgb::Make(16);
    ASSERT_TRUE(convert);
    Rows<std::uint16_t> rows = SixteenBitSample(2'000'000);
    rows.Convert(*convert, false);
    rows.ExpectDirect(true);
}

TEST(LabToRgb, SixteenBitsOnePixelAtATimeEqualTheFormula) {
    const auto convert = LabToRgb::Make(16);
    ASSERT_TRUE(convert);
    Rows<std::uint16_t> rows = SixteenBitSample(200'000);
    rows.Convert(*convert, true);
    rows.ExpectDirect(true);
}

TEST(LabToRgb, WhiteAndBlackAreExact) {
    const auto narrow = LabToRgb::Make(8);
    const auto wide = LabToRgb::Make(16);
    ASSERT_TRUE(narrow && wide);
    Rows<std::uint8_t> bytes;
    bytes.Add(255, 128, 128);
    bytes.Add(0, 128, 128);
    // Outputs is called only after both Adds, so it has room for the two pixels converted here.
    narrow->Row8(bytes.l.data(), bytes.a.data(), bytes.b.data(), 2, bytes.Outputs());
    EXPECT_EQ(bytes.red, (std::vector<std::uint8_t>{255, 0}));
    EXPECT_EQ(bytes.green, (std::vector<std::uint8_t>{255, 0}));
    EXPECT_EQ(bytes.blue, (std::vector<std::uint8_t>{255, 0}));
    Rows<std::uint16_t> words;
    words.Add(65535, 32768, 32768);
    words.Add(0, 32768, 32768);
    wide->Row16(words.l.data(), words.a.data(), words.b.data(), 2, words.Outputs());
    EXPECT_EQ(words.red, (std::vector<std::uint16_t>{65535, 0}));
    EXPECT_EQ(words.green, (std::vector<std::uint16_t>{65535, 0}));
    EXPECT_EQ(words.blue, (std::vector<std::uint16_t>{65535, 0}));
}

}  // namespace
