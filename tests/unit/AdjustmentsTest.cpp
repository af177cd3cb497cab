// Adjustment layers: each kind's block, hand-made, read by the parse and a few
// pixels put through its kernel, checked against the kind's definition
// written out here (values worked by hand where they are round); the parse's
// failures; and the settings found from a layer record's blocks.
#include <gtest/gtest.h>

#if PS30_WITH_LCMS2
#include <lcms2.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <string>
#include <vector>

#include "document/AdjustmentParse.h"
#include "document/LookupProfile.h"
#include "render/RenderDocument.h"
#include "render/adjustments/AdjustRow.h"
#include "tests/support/DescriptorWriter.h"
#include "tests/unit/ParseHarness.h"

namespace parsetest {
namespace {

using psdtest::Block;

// Big-endian 16-bit fields.
Bytes Words(std::initializer_list<int> values) {
    Bytes bytes;
    // Shifting and masking keep the two's complement of a negative value: -50 is written FF CE.
    // One helper therefore serves signed fields and unsigned ones up to 65535.
    for (const int v : values) {
        bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return bytes;
}
// Takes the left side by value, so a chain such as Words(...) + Long(...) + Bytes{...} grows a
// copy and leaves named operands like `composite` unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// High word first, so that the four bytes come out big-endian: Long(4096) is 00 00 10 00.
Bytes Long(std::uint32_t v) { return Words({static_cast<int>(v >> 16), static_cast<int>(v & 0xFFFF)}); }
// Copies exactly four characters and leaves out the terminator. Shorter tags must be padded by the
// caller, as in "Crv ", or the copy would run past the literal.
Bytes Text(const char* four) { return Bytes(four, four + 4); }
Bytes Float(float f) {
    // The float's bit pattern is copied, not its value converted: 1.0f becomes 3F 80 00 00 once
    // Long has put it in big-endian order.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return Long(bits);
}

std::uint8_t Round8(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Pixels of an 8-bit RGB row, alpha 255.
using Rgb8 = std::array<std::uint8_t, 3>;
std::vector<std::uint8_t> RgbRow(std::initializer_list<Rgb8> pixels) {
    std::vector<std::uint8_t> row;
    for (const Rgb8& p : pixels) row.insert(row.end(), {p[0], p[1], p[2], 255});
    return row;
}
// `i` counts pixels, not bytes. The alpha at 4 * i + 3 is left out, because Apply checks it for
// the whole row.
Rgb8 PixelAt(const std::vector<std::uint8_t>& row, std::size_t i) { return {row[4 * i], row[4 * i + 1], row[4 * i + 2]}; }

// The tests build on three helpers. Read parses a block that must succeed, Fails parses one that
// must not, and Apply runs Read and then puts a row through the kernel. The block is the whole
// stream, so its data starts at offset 0.
class Adjustments : public ParseTest {
protected:
    // The block's settings as the parse reads them; a failure fails the test.
    Adjustment Read(const char* key, Bytes data) {
        // Taken before the move, since the vector's size can't be relied on afterwards.
        const std::uint64_t size = data.size();
        UseBytes(std::move(data));
        Adjustment adjustment;
        Diagnosis failure;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // helper returns the settings.
        EXPECT_EQ(ParseAdjustment(stream, key, 0, size, adjustment, failure), kKroOk) << key;
        return adjustment;
    }
    // The failure the parse gives the block.
    Failure Fails(const char* key, Bytes data) {
        const std::uint64_t size = data.size();
        UseBytes(std::move(data));
        // Starts out holding a real adjustment, so the monostate check below shows that a failed
        // parse clears its output and doesn't just leave it untouched.
        Adjustment adjustment = InvertAdjustment{};
        Diagnosis failure;
        EXPECT_NE(ParseAdjustment(stream, key, 0, size, adjustment, failure), kKroOk) << key;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(adjustment));
        return failure.cause;
    }
    // The block read and applied to an 8-bit RGB row.
    std::vector<std::uint8_t> Apply(const char* key, Bytes data, std::initializer_list<Rgb8> pixels) {
        const Adjustment adjustment = Read(key, std::move(data));
        // A null reason means that the kernel draws this adjustment in RGB. Without this check a
        // kind that is skipped would look like a kernel that changes nothing.
        EXPECT_EQ(WhyNotDrawn(adjustment, ColourSpace::Rgb), nullptr) << key;
        std::vector<std::uint8_t> row = RgbRow(pixels);
        // Works in place, and its count is in pixels: a row of 2 pixels is 8 bytes here.
        AdjustRow(adjustment, ColourSpace::Rgb, row.data(), pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(row[4 * i + 3], 255) << "alpha is kept";
        return row;
    }
};

// ------------------------------------------------------------------ levels

Bytes LevelsRecordBytes(int inFloor, int inCeiling, int outFloor, int outCeiling, int gamma100) {
    // Ten bytes, with the input range before the output range. Gamma is stored in hundredths, so
    // 100 is the identity and 200 is a gamma of 2.
    return Words({inFloor, inCeiling, outFloor, outCeiling, gamma100});
}
// Version 2, the composite's record, red's, and identities for the rest of 29.
Bytes LevelsBlock(const Bytes& composite, const Bytes& red) {
    Bytes bytes = Words({2}) + composite + red;
    // Starts at 2 because the composite's and red's records are already written. The block comes
    // to 2 + 29 × 10 = 292 bytes.
    for (int i = 2; i < 29; ++i) bytes = bytes + LevelsRecordBytes(0, 255, 0, 255, 100);
    return bytes;
}

// One record's definition: `v` and the result run 0..1, the four limits 0..255 and gamma is the
// plain number. Input outside the range is clamped before the power, so a value under the floor
// gives exactly outFloor. The two input limits must differ, as their difference is the divisor.
double LevelsOf(double v, int inFloor, int inCeiling, int outFloor, int outCeiling, double gamma) {
    const double x = std::clamp((255 * v - inFloor) / (inCeiling - inFloor), 0.0, 1.0);
    return (outFloor + std::pow(x, 1 / gamma) * (outCeiling - outFloor)) / 255;
}

TEST_F(Adjustments, LevelsTakeEachChannelsRecordThenTheComposites) {
    // The order of the two records shows in the result. Red's record and then the composite's
    // gamma turns 128 into 182; the gamma first would give 180.7, and red's record would then make
    // it 210.
    const Bytes block = LevelsBlock(LevelsRecordBytes(0, 255, 0, 255, 200), LevelsRecordBytes(50, 200, 10, 240, 100));
    const auto row = Apply("levl", block, {{128, 128, 128}, {20, 250, 0}});
    // Red 128: (128 − 50) / 150 onto 10..240 is 129.6; gamma 2: 255 √(129.6 / 255) = 181.8.
    EXPECT_EQ(PixelAt(row, 0)[0], 182);
    // Checks both pixels against the formula. The second covers clamping: red 20 lies under the
    // floor of 50, so it becomes 10, and gamma 2 raises that to 255 √(10 / 255) = 50.5, just below
    // the half, hence 50.
    for (const std::size_t i : {0u, 1u}) {
        const Rgb8 in = i == 0 ? Rgb8{128, 128, 128} : Rgb8{20, 250, 0};
        const Rgb8 out = PixelAt(row, i);
        EXPECT_EQ(out[0], Round8(LevelsOf(LevelsOf(in[0] / 255.0, 50, 200, 10, 240, 1), 0, 255, 0, 255, 2)));
        // Green and blue have identity records, so the composite's gamma is all that changes them.
        for (const int c : {1, 2}) EXPECT_EQ(out[c], Round8(LevelsOf(in[c] / 255.0, 0, 255, 0, 255, 2)));
    }
}

TEST_F(Adjustments, LevelsReadTheirExtensionAndRefuseAnEmptyInputRange) {
    // The extension's count of 31 includes the 29 records before it, so just two more records
    // follow the tag. The last word is left over after them.
    Bytes extended = LevelsBlock(LevelsRecordBytes(0, 255, 0, 255, 100), LevelsRecordBytes(0, 255, 0, 255, 100)) +
                     Text("Lvls") + Words({3, 31}) + LevelsRecordBytes(0, 255, 0, 255, 100) +
                     LevelsRecordBytes(5, 250, 0, 255, 100) + Words({0});
    EXPECT_TRUE(std::holds_alternative<LevelsAdjustment>(Read("levl", extended)));
    // Floor and ceiling are both 90. Such a range has no width to divide by, so the parse must
    // refuse it before a kernel sees it.
    EXPECT_EQ(Fails("levl", LevelsBlock(LevelsRecordBytes(0, 255, 0, 255, 100), LevelsRecordBytes(90, 90, 0, 255, 100))),
              Failure::kBadAdjustment);
}

// ------------------------------------------------------------------ curves

TEST_F(Adjustments, CurvesAreNaturalSplinesThroughTheirPoints) {
    // The composite's curve (0,0) (100,50) (200,200): second derivative 6 / 400
    // at the middle point, so at 50 the spline is 25 − 0.375 · 0.015 · 100² / 6 = 15.625.
    const Bytes block = Bytes{0} + Words({1}) + Long(1) + Words({3, 0, 0, 50, 100, 200, 200});
    // Points are stored output first: the pair 50, 100 means that input 100 gives output 50. Input
    // 50 falls between points and tests the spline (15.6 gives 16), 100 hits a point exactly, and
    // 220 and 255 lie beyond the last point.
    const auto row = Apply("curv", block, {{50, 100, 220}, {0, 200, 255}});
    EXPECT_EQ(PixelAt(row, 0), (Rgb8{16, 50, 200}));  // past the last point: its output
    EXPECT_EQ(PixelAt(row, 1), (Rgb8{0, 200, 200}));
}

TEST_F(Adjustments, CurvesExtensionSupersedesTheFirstSetAndMapsAreReadLinearly) {
    // First set: red's straight line 0 → 0, 255 → 255; the extension gives red 0 → 40, 255 → 240.
    const Bytes block = Bytes{0} + Words({1}) + Long(2) + Words({2, 0, 0, 255, 255}) + Text("Crv ") + Words({4}) +
                        Long(1) + Words({1, 2, 40, 0, 240, 255});
    // In the first set the long is a bit mask, where 1 is the composite and 2 is red. In the
    // extension the curve names its channel by number instead, so the leading 1 there is red.
    // Green and blue have no curve and pass through.
    const auto row = Apply("curv", block, {{0, 128, 255}, {255, 128, 0}});
    EXPECT_EQ(PixelAt(row, 0), (Rgb8{40, 128, 255}));
    EXPECT_EQ(PixelAt(row, 1), (Rgb8{240, 128, 0}));

    // A first byte of 1 selects maps in place of points: 256 output bytes, indexed by the input.
    // This one inverts, so 100 reads entry 100, which is 155. It belongs to the composite and so
    // acts on the three colour channels.
    Bytes map = Bytes{1} + Words({1}) + Long(1);
    for (int i = 0; i < 256; ++i) map.push_back(static_cast<std::uint8_t>(255 - i));
    EXPECT_EQ(PixelAt(Apply("curv", map, {{0, 100, 255}}), 0), (Rgb8{255, 155, 0}));
}

// ---------------------------------------------------------- hue/saturation

Bytes HueBlock(bool colorize, std::initializer_list<int> colorization, std::initializer_list<int> master,
               int redsHue = 0) {
    // The layout is the version, the colourise flag with a filler byte, the colourise settings,
    // the master settings, then six ranges of seven words. Each group of settings is hue,
    // saturation, lightness.
    Bytes bytes = Words({2}) + Bytes{static_cast<std::uint8_t>(colorize), 0} + Words(colorization) + Words(master);
    // Four angles per range: where its weight starts to rise, reaches full, starts to fall and
    // ends. Neighbours share a ramp, for example 15..45 is where reds fall and yellows rise. The
    // reds run across 360, so their angles are not in ascending order.
    const int ramps[6][4] = {{315, 345, 15, 45},   {15, 45, 75, 105},   {75, 105, 135, 165},
                             {135, 165, 195, 225}, {195, 225, 255, 285}, {255, 285, 315, 345}};
    for (int r = 0; r < 6; ++r) {
        // The hue shift goes to the first range, the reds. The other settings are zero, so the
        // other ranges have no effect even where their weight isn't.
        bytes = bytes + Words({ramps[r][0], ramps[r][1], ramps[r][2], ramps[r][3], r == 0 ? redsHue : 0, 0, 0});
    }
    return bytes;
}

// In the colourise case the lightness 128 / 255 allows a chroma of at most 254 / 255. The result
// therefore spans 128 ± 127, which is why red and green are 1 and not 0.
TEST_F(Adjustments, HueSaturationTurnsScalesAndLightensInHsl) {
    // Turning red's hue of 0 by 120 degrees lands on pure green.
    EXPECT_EQ(PixelAt(Apply("hue2", HueBlock(false, {0, 0, 0}, {120, 0, 0}), {{255, 0, 0}}), 0), (Rgb8{0, 255, 0}));
    // Saturation −100 leaves the lightness: (255 + 0) / 2.
    EXPECT_EQ(PixelAt(Apply("hue2", HueBlock(false, {0, 0, 0}, {0, -100, 0}), {{255, 0, 0}}), 0),
              (Rgb8{128, 128, 128}));
    // Lightness +40 goes 40% of the way to white: 100 + 155 · 0.4 = 162.
    EXPECT_EQ(PixelAt(Apply("hue2", HueBlock(false, {0, 0, 0}, {0, 0, 40}), {{100, 100, 100}}), 0),
              (Rgb8{162, 162, 162}));
    // Colourise blue at full saturation keeps the lightness 128 / 255.
    EXPECT_EQ(PixelAt(Apply("hue2", HueBlock(true, {240, 100, 0}, {0, 0, 0}), {{128, 128, 128}}), 0),
              (Rgb8{1, 1, 255}));
}

// In the orange case the weight at hue 30.1 is (45 − 30.1) / 30, about 0.5, so the shift of 30
// turns it by 14.9 to 45. The yellows weigh in on the same ramp, but their settings are zero.
TEST_F(Adjustments, HueSaturationRangesWeighByTheirRamps) {
    // Reds +60: pure red (hue 0, sustained) turns yellow; a gray has no hue to weigh.
    const auto row = Apply("hue2", HueBlock(false, {0, 0, 0}, {0, 0, 0}, 60), {{255, 0, 0}, {90, 90, 90}});
    EXPECT_EQ(PixelAt(row, 0), (Rgb8{255, 255, 0}));
    EXPECT_EQ(PixelAt(row, 1), (Rgb8{90, 90, 90}));
    // Reds +30 on orange (hue 60 · 128 / 255 = 30.1, on the ramp 15..45):
    // turned by 30 (45 − h) / 30, every hue of the ramp lands on 45: green 0.75.
    EXPECT_EQ(PixelAt(Apply("hue2", HueBlock(false, {0, 0, 0}, {0, 0, 0}, 30), {{255, 128, 0}}), 0),
              (Rgb8{255, 191, 0}));
}

// -------------------------------------------------- brightness/contrast

TEST_F(Adjustments, LegacyBrightnessAddsAndContrastStretchesAboutTheMiddle) {
    // The words are brightness, contrast and a fixed 127. Brightness is added in 8-bit steps and
    // clipped: 250 + 20 stays at 255. For contrast c the slope is 100 / (100 − c) when c is
    // positive and (100 + c) / 100 when it is negative, as the two cases below work out.
    EXPECT_EQ(PixelAt(Apply("brit", Words({20, 0, 127}) + Bytes{0, 0}, {{100, 250, 0}}), 0), (Rgb8{120, 255, 20}));
    // Contrast 20: slope 100 / 80 about 127.5: 127.5 − 27.5 · 1.25 = 93.125.
    EXPECT_EQ(PixelAt(Apply("brit", Words({0, 20, 127}) + Bytes{0, 0}, {{100, 200, 0}}), 0), (Rgb8{93, 218, 0}));
    // Contrast −50: slope 0.5: 127.5 + 72.5 / 2 = 163.75.
    EXPECT_EQ(PixelAt(Apply("brit", Words({0, -50, 127}) + Bytes{0, 0}, {{200, 0, 255}}), 0), (Rgb8{164, 64, 191}));
}

// ------------------------------------------------------------ colour balance

TEST_F(Adjustments, ColourBalanceWeighsTheTonesByLightness) {
    // Midtones +50 red on a middle gray: only the midtones weigh in, by 0.7.
    const Bytes block = Words({0, 0, 0, 50, 0, 0, 0, 0, 0}) + Bytes{0, 0};
    // The nine words are three red, green, blue triples: shadows, midtones, highlights. The first
    // byte after them says whether luminosity is preserved.
    const auto row = Apply("blnc", block, {{128, 128, 128}, {0, 0, 0}});
    // The shift of 50% times the weight of 0.7 adds 0.35: 128 / 255 + 0.35 is 0.852, or 217.
    EXPECT_EQ(PixelAt(row, 0), (Rgb8{Round8(128 / 255.0 + 0.35), 128, 128}));
    EXPECT_EQ(PixelAt(row, 1), (Rgb8{0, 0, 0}));  // black: no midtone weight (shadow shifts are 0)

    // Shadows −100 red (towards cyan) on black stays black (clamped); highlights +100 blue on white stays white.
    const Bytes tones = Words({-100, 0, 0, 0, 0, 0, 0, 0, 100}) + Bytes{0, 0};
    // Both shifts push a channel that is already at its limit, so the clamp decides the result:
    // black has no red left to lose, and white has no room for more blue.
    const auto clamped = Apply("blnc", tones, {{0, 0, 0}, {255, 255, 255}});
    EXPECT_EQ(PixelAt(clamped, 0), (Rgb8{0, 0, 0}));
    EXPECT_EQ(PixelAt(clamped, 1), (Rgb8{255, 255, 255}));

    // Luminosity preserved: the HSL lightness of the original comes back.
    const auto kept = Apply("blnc", Words({0, 0, 0, 50, 0, 0, 0, 0, 0}) + Bytes{1, 0}, {{128, 128, 128}});
    const Rgb8 p = PixelAt(kept, 0);
    // HSL lightness is the mean of the largest and the smallest channel. The tolerance of 1 allows
    // for rounding the channels to 8 bits.
    EXPECT_NEAR((std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]})) / 2.0, 128, 1.0);
    // Keeps the check above from passing on an unchanged gray: the red shift must survive the
    // restored lightness.
    EXPECT_GT(p[0], p[1]);
}

// ------------------------------------------------------------- channel mixer

Bytes MixerBlock(bool monochrome, std::initializer_list<std::initializer_list<int>> outputs) {
    // A version, the monochrome flag, then one record per output: four source weights and a
    // constant, in percent.
    Bytes bytes = Words({1, monochrome ? 1 : 0});
    for (const auto& output : outputs) bytes = bytes + Words(output);
    return bytes;
}

TEST_F(Adjustments, ChannelMixerSumsWeightedSourcesAndTheConstant) {
    // Output red takes the blue source and output blue takes the red. Green keeps its own and adds
    // the constant: 20 + 0.2 × 255 = 71.
    const Bytes swap = MixerBlock(false, {{0, 0, 100, 0, 0}, {0, 100, 0, 0, 20}, {100, 0, 0, 0, 0}, {0, 0, 0, 100, 0}});
    EXPECT_EQ(PixelAt(Apply("mixr", swap, {{10, 20, 30}}), 0), (Rgb8{30, 71, 10}));
    // When monochrome is set, the first output feeds all three colour channels: (100 + 200) / 2 =
    // 150. The other records are still present but don't affect the result.
    const Bytes gray = MixerBlock(true, {{50, 50, 0, 0, 0}, {0, 100, 0, 0, 0}, {0, 0, 100, 0, 0}, {0, 0, 0, 100, 0}});
    EXPECT_EQ(PixelAt(Apply("mixr", gray, {{100, 200, 30}}), 0), (Rgb8{150, 150, 150}));

    // In gray, the gray output of the gray source.
    const Adjustment grayMixer = Read("mixr", MixerBlock(false, {{50, 0, 0, 0, 10}, {0, 0, 0, 0, 0}}));
    // A gray pixel is two samples, the gray and its alpha. The alpha of 7 must come back
    // unchanged.
    std::uint8_t pixel[2] = {100, 7};
    AdjustRow(grayMixer, ColourSpace::Gray, pixel, 1);
    EXPECT_EQ(pixel[0], Round8(0.5 * 100 / 255 + 0.1));
    EXPECT_EQ(pixel[1], 7);
    // Fewer outputs than colour channels: not drawn.
    EXPECT_NE(WhyNotDrawn(grayMixer, ColourSpace::Rgb), nullptr);
}

// ---------------------------------------------------------- selective colour

Bytes SelectiveBlock(bool absolute, int range, std::initializer_list<int> inks) {
    // The version, the method (1 absolute, 0 relative), four zero words, then nine ranges of four
    // inks in the order cyan, magenta, yellow, black.
    Bytes bytes = Words({1, absolute ? 1 : 0}) + Words({0, 0, 0, 0});
    // The tested range gets the inks and the others zeros, so ranges whose weights overlap it add
    // nothing.
    for (int r = 0; r < 9; ++r) bytes = bytes + (r == range ? Words(inks) : Words({0, 0, 0, 0}));
    return bytes;
}

TEST_F(Adjustments, SelectiveColourMovesTheInksOfEachRange) {
    constexpr int kReds = 0;
    // Absolute: +100 cyan in the reds fills pure red's cyan ink (red weight 1).
    EXPECT_EQ(PixelAt(Apply("selc", SelectiveBlock(true, kReds, {100, 0, 0, 0}), {{255, 0, 0}}), 0), (Rgb8{0, 0, 0}));
    // Relative: no cyan in pure red, so none is added.
    EXPECT_EQ(PixelAt(Apply("selc", SelectiveBlock(false, kReds, {100, 0, 0, 0}), {{255, 0, 0}}), 0),
              (Rgb8{255, 0, 0}));
    // Relative −50 magenta in the reds on (255, 100, 100): red weight 155 / 255,
    // magenta ink 155 / 255 loses weight · 0.5 · ink.
    const double ink = 155 / 255.0;
    // The inks are the complements of RGB, so green 100 is a magenta ink of 155 / 255 = 0.608.
    // Relative mode scales the change by the ink present: 0.608 − 0.608 · 0.5 · 0.608 = 0.423,
    // which makes the green channel 147.
    const double magenta = ink - ink * 0.5 * ink;
    EXPECT_EQ(PixelAt(Apply("selc", SelectiveBlock(false, kReds, {0, -50, 0, 0}), {{255, 100, 100}}), 0),
              (Rgb8{255, Round8(1 - magenta), 100}));
    // Black +50 absolute in the blacks darkens a dark gray: weight 2 (½ − 40/255).
    const double weight = 2 * (0.5 - 40 / 255.0);
    // Range 8 is the blacks. The weight is 0.686, so half of it, 0.343, is taken from 0.157. That
    // is below zero, and the expected value clamps to 0.
    EXPECT_EQ(PixelAt(Apply("selc", SelectiveBlock(true, 8, {0, 0, 0, 50}), {{40, 40, 40}}), 0)[0],
              Round8(40 / 255.0 - weight * 0.5));
}

// -------------------------------------------------------------- photo filter

TEST_F(Adjustments, PhotoFilterMultipliesByItsColourAtItsDensity) {
    // An RGB red filter at 50%: green and blue halve.
    const Bytes red = Words({2, 0, 65535, 0, 0, 0}) + Long(50) + Bytes{0, 0, 0};
    // The pixel is blended with its product with the filter colour. Red passes fully through a red
    // filter, while green goes halfway from 100 to 0.
    EXPECT_EQ(PixelAt(Apply("phfl", red, {{200, 100, 50}}), 0), (Rgb8{200, 50, 25}));
    // Luminosity preserved: Lum comes back.
    const auto kept = PixelAt(Apply("phfl", Words({2, 0, 65535, 0, 0, 0}) + Long(50) + Bytes{1, 0, 0}, {{200, 100, 50}}), 0);
    // The original's Lum is 60 + 59 + 5.5 = 124.5. Without the flag it would be 60 + 29.5 + 2.75 =
    // 92.25, far outside the tolerance.
    EXPECT_NEAR(0.3 * kept[0] + 0.59 * kept[1] + 0.11 * kept[2], 0.3 * 200 + 0.59 * 100 + 0.11 * 50, 1.0);
    // A neutral Lab filter (L 100) leaves the colour.
    const Bytes white = Words({2, 7, 10000, 0, 0, 0}) + Long(100) + Bytes{0, 0, 0};
    // Colour space 7 is Lab, with L stored in hundredths: 10000 is 100. White multiplies by one,
    // so even full density changes nothing.
    EXPECT_EQ(PixelAt(Apply("phfl", white, {{200, 100, 50}}), 0), (Rgb8{200, 100, 50}));
}

// ------------------------------------------------------------------- exposure

TEST_F(Adjustments, ExposureScalesLinearLight) {
    // The three floats are exposure in stops, offset and gamma. One stop doubles the light.
    const Bytes block = Words({1}) + Float(1.0f) + Float(0.0f) + Float(1.0f);
    const auto row = Apply("expA", block, {{100, 0, 255}});
    const auto decode = [](double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
    const auto encode = [](double f) { return f <= 0.0031308 ? 12.92 * f : 1.055 * std::pow(f, 1 / 2.4) - 0.055; };
    // The 8-bit row is decoded to linear light, doubled and encoded again. 100 decodes to 0.127,
    // and twice that encodes to 138. Doubling the stored value would give 200. White goes past 1
    // and is clamped.
    EXPECT_EQ(PixelAt(row, 0), (Rgb8{Round8(encode(2 * decode(100 / 255.0))), 0, 255}));

    // Float rows are linear already: 0.25 · 2 + 0.1, then gamma 2.
    const Adjustment floatExposure = Read("expA", Words({1}) + Float(1.0f) + Float(0.1f) + Float(2.0f));
    float pixel[2] = {0.25f, 0.5f};
    AdjustRow(floatExposure, ColourSpace::Gray, pixel, 1);
    // The order is scale, offset, then gamma: (0.25 · 2 + 0.1) to the power 1 / 2 is 0.775.
    // Applied before the offset, the gamma would give a different number.
    EXPECT_NEAR(pixel[0], std::sqrt(0.6), 1e-6);
    EXPECT_EQ(pixel[1], 0.5f);
}

// --------------------------------------------------------------- gradient map

Bytes GradientBlock(bool reverse, std::initializer_list<std::array<int, 5>> stops) {
    // After the version and the two flag bytes comes the gradient's name, as a count of UTF-16
    // units (2) and the units "G" and a terminating zero.
    Bytes bytes = Words({1}) + Bytes{static_cast<std::uint8_t>(reverse), 0} + Long(2) + Words({'G', 0});
    bytes = bytes + Words({static_cast<int>(stops.size())});
    for (const auto& s : stops) {  // location, midpoint, red, green, blue (16-bit)
        // Twenty bytes per stop: location, midpoint, colour space 0 and its components with an
        // unused fourth, then a closing word. Locations run 0..4096 and components 0..65535.
        bytes = bytes + Long(static_cast<std::uint32_t>(s[0])) + Long(static_cast<std::uint32_t>(s[1])) +
                Words({0, s[2], s[3], s[4], 0, 0});
    }
    // The tail after the colour stops is the same for every gradient built here; the callers vary
    // just the colours and the direction.
    return bytes + Words({2}) + Long(0) + Words({0, 255}) + Long(4096) + Words({50, 255}) + Words({2, 4096, 32});
}

TEST_F(Adjustments, GradientMapPlacesLuminanceAlongTheStops) {
    // A stop's midpoint applies to the interval that ends at it, so the bend of 25% is given on
    // the second stop and not on the first.
    const Bytes ramp = GradientBlock(false, {{0, 50, 0, 0, 0}, {4096, 25, 65535, 65535, 65535}});
    // Lum of green is 0.59; the midpoint at 25% bends it to ½ + ½ (0.59 − 0.25) / 0.75.
    const std::uint8_t bent = Round8(0.5 + 0.5 * (0.59 - 0.25) / 0.75);
    // 0.59 lies past the midpoint, so it falls in the upper half: 0.5 + 0.5 · 0.34 / 0.75 = 0.727,
    // or 185. A straight ramp would give 150.
    EXPECT_EQ(PixelAt(Apply("grdm", ramp, {{0, 255, 0}}), 0), (Rgb8{bent, bent, bent}));
    const Bytes reversed = GradientBlock(true, {{0, 50, 0, 0, 0}, {4096, 50, 65535, 65535, 65535}});
    // Reversing maps the luminance 0.59 to 0.41. Both midpoints are 50, so the ramp is straight
    // and this is also the gray.
    EXPECT_EQ(PixelAt(Apply("grdm", reversed, {{0, 255, 0}}), 0), (Rgb8{105, 105, 105}));  // 255 · 0.41 = 104.55

    // Red, then green from a quarter on, blue at the end: black is red, white blue.
    const Bytes three = GradientBlock(false, {{0, 50, 65535, 0, 0}, {1024, 50, 0, 65535, 0}, {4096, 50, 0, 0, 65535}});
    const auto row = Apply("grdm", three, {{0, 0, 0}, {255, 255, 255}, {64, 64, 64}});
    EXPECT_EQ(PixelAt(row, 0), (Rgb8{255, 0, 0}));
    EXPECT_EQ(PixelAt(row, 1), (Rgb8{0, 0, 255}));
    // Gray 64 is 0.251, barely beyond the stop at 1024 / 4096 = 0.25. That makes u about 0.0013,
    // and the expected pixel rounds to pure green.
    const double u = (64 / 255.0 - 0.25) / 0.75;  // just past the green stop
    EXPECT_EQ(PixelAt(row, 2), (Rgb8{0, Round8(1 - u), Round8(u)}));
}

// ------------------------------------------- invert, posterize, threshold

TEST_F(Adjustments, InvertPosterizeAndThresholdByTheirDefinitions) {
    // Inversion has no settings, so an empty block must parse.
    EXPECT_EQ(PixelAt(Apply("nvrt", {}, {{0, 100, 255}}), 0), (Rgb8{255, 155, 0}));
    // Four levels: bands of 255 / 4, spread as 0, 85, 170, 255.
    const auto posterized = Apply("post", Words({4, 0}), {{63, 64, 191}, {192, 255, 128}});
    // The bands are 63.75 wide, so 63 and 64 fall on either side of the first edge, as 191 and 192
    // do for the last. 255 divides to exactly 4 and must still count as the top band.
    EXPECT_EQ(PixelAt(posterized, 0), (Rgb8{0, 85, 170}));
    EXPECT_EQ(PixelAt(posterized, 1), (Rgb8{255, 255, 170}));
    // Level 128: luminance 128 reaches it, red's 76.2 does not.
    const auto threshold = Apply("thrs", Words({128, 0}), {{128, 128, 128}, {127, 127, 127}, {255, 0, 0}});
    // The comparison includes the level itself: gray 128 turns white and gray 127 turns black.
    EXPECT_EQ(PixelAt(threshold, 0), (Rgb8{255, 255, 255}));
    EXPECT_EQ(PixelAt(threshold, 1), (Rgb8{0, 0, 0}));
    EXPECT_EQ(PixelAt(threshold, 2), (Rgb8{0, 0, 0}));
}

TEST_F(Adjustments, PerChannelKindsActOnEveryDepthAndSpace) {
    // Invert in CMYK: every stored channel, alpha kept.
    std::uint8_t cmyk[5] = {0, 10, 200, 255, 9};
    // Four inks and an alpha of 9: the inks become 255 minus themselves, while the alpha keeps its
    // value.
    AdjustRow(Read("nvrt", {}), ColourSpace::Cmyk, cmyk, 1);
    EXPECT_EQ((std::vector<std::uint8_t>(cmyk, cmyk + 5)), (std::vector<std::uint8_t>{255, 245, 55, 0, 9}));
    // Posterize a 16-bit gray row: two levels split at the middle.
    std::uint16_t gray[4] = {32767, 1, 32768, 2};
    // Two pixels of gray and alpha. With two levels the edge is at 32767.5, so the neighbours
    // 32767 and 32768 go to 0 and 65535. Alphas 1 and 2 would both become 0 if they were
    // posterized too.
    AdjustRow(Read("post", Words({2, 0})), ColourSpace::Gray, gray, 2);
    EXPECT_EQ((std::vector<std::uint16_t>(gray, gray + 4)), (std::vector<std::uint16_t>{0, 1, 65535, 2}));
}

// ------------------------------------------------ the descriptor kinds

Bytes VibranceBlock(int vibrance, int saturation) {
    psdtest::DescriptorWriter d("null");
    // The saturation goes under the key 'Strt', beside the long key for vibrance.
    d.Integer("vibrance", vibrance).Integer("Strt", saturation);
    return d.Versioned();
}

Bytes BlackAndWhiteBlock(std::array<int, 6> weights, bool tint) {
    psdtest::DescriptorWriter d("null");
    // Keys of four characters, padded with spaces where shorter. Their order is the order of
    // `weights`: reds, yellows, greens, cyans, blues, magentas.
    const char* keys[6] = {"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"};
    for (int i = 0; i < 6; ++i) d.Integer(keys[i], weights[static_cast<std::size_t>(i)]);
    d.Bool("useTint", tint);
    // The tint colour is written even when useTint is false, so a reader has to go by the flag and
    // not by the colour's presence.
    d.Object("tintColor", "RGBC", [](psdtest::DescriptorWriter& c) {
        c.Double("Rd  ", 255).Double("Grn ", 0).Double("Bl  ", 0);
    });
    return d.Versioned();
}

Bytes BrightnessDescriptor(int brightness, int contrast, bool legacy) {
    psdtest::DescriptorWriter d("null");
    // The descriptor repeats the fields of the 'brit' block, including its 127, and adds the
    // legacy flag, which decides whether the kernel draws the settings.
    d.Integer("Vrsn", 1).Integer("Brgh", brightness).Integer("Cntr", contrast).Integer("means", 127);
    d.Bool("Lab ", false).Bool("useLegacy", legacy).Bool("Auto", false);
    return d.Versioned();
}

TEST_F(Adjustments, VibranceRaisesMiddleSaturationsMost) {
    // (191, 64, 64): l = 0.5, s = 127 / 255; vibrance +100 adds s (1 − s).
    const double s = 127 / 255.0;
    // s is 0.498, so the boost s (1 − s) is 0.25 and the new saturation 0.748. At lightness 0.5
    // the channels lie half of that to either side: 0.874 and 0.126, or 223 and 32.
    const double boosted = s + s * (1 - s);
    const auto row = Apply("vibA", VibranceBlock(100, 0), {{191, 64, 64}, {90, 90, 90}, {255, 0, 0}});
    EXPECT_EQ(PixelAt(row, 0), (Rgb8{Round8(0.5 + boosted / 2), Round8(0.5 - boosted / 2), Round8(0.5 - boosted / 2)}));
    EXPECT_EQ(PixelAt(row, 1), (Rgb8{90, 90, 90}));  // no saturation to raise
    EXPECT_EQ(PixelAt(row, 2), (Rgb8{255, 0, 0}));   // already full
    // Saturation −100 first: nothing is left for vibrance.
    EXPECT_EQ(PixelAt(Apply("vibA", VibranceBlock(100, -100), {{191, 64, 64}}), 0), (Rgb8{128, 128, 128}));
}

TEST_F(Adjustments, BlackAndWhiteWeighsThePrimaryAndTheSecondary) {
    // Weights in percent, in the order of BlackAndWhiteBlock's keys. A pixel is split into its
    // gray part (min), its secondary (mid − min) and its primary (max − mid); the gray part passes
    // unweighted.
    const std::array<int, 6> defaults = {40, 60, 40, 60, 20, 80};
    // Red: (max − mid) · reds. Orange (255, 128, 0): 0 + 128 · yellows + 127 · reds.
    const auto row = Apply("blwh", BlackAndWhiteBlock(defaults, false), {{255, 0, 0}, {255, 128, 0}, {70, 70, 70}});
    EXPECT_EQ(PixelAt(row, 0), (Rgb8{102, 102, 102}));  // 0.4 · 255
    // 128 · 0.6 + 127 · 0.4 = 76.8 + 50.8 = 127.6, so the orange becomes gray 128.
    const std::uint8_t orange = Round8((128 * 0.6 + 127 * 0.4) / 255);
    EXPECT_EQ(PixelAt(row, 1), (Rgb8{orange, orange, orange}));
    EXPECT_EQ(PixelAt(row, 2), (Rgb8{70, 70, 70}));
    // A red tint keeps the gray as its Lum.
    const Rgb8 tinted = PixelAt(Apply("blwh", BlackAndWhiteBlock(defaults, true), {{70, 70, 70}}), 0);
    // The tint colours the gray but must keep its luminance of 70. The next line makes sure that a
    // colour is there at all.
    EXPECT_NEAR(0.3 * tinted[0] + 0.59 * tinted[1] + 0.11 * tinted[2], 70, 1.0);
    EXPECT_GT(tinted[0], tinted[1]);
}

TEST_F(Adjustments, WhatIsNotDrawnIsNamed) {
    EXPECT_STREQ(AdjustmentName(Read("vibA", VibranceBlock(0, 0))), "Vibrance");
    EXPECT_STREQ(AdjustmentName(Read("blwh", BlackAndWhiteBlock({40, 60, 40, 60, 20, 80}, false))), "Black & White");
    // Parsing and drawing are separate questions: these blocks read without error, yet their kinds
    // are refused in this colour space with a reason.
    EXPECT_NE(WhyNotDrawn(Read("hue2", HueBlock(false, {0, 0, 0}, {0, 0, 0})), ColourSpace::Cmyk), nullptr);
    EXPECT_NE(WhyNotDrawn(Read("blnc", Words({0, 0, 0, 0, 0, 0, 0, 0, 0}) + Bytes{0, 0}), ColourSpace::Gray), nullptr);
    EXPECT_NE(WhyNotDrawn(Read("vibA", VibranceBlock(0, 0)), ColourSpace::Gray), nullptr);
    BrightnessContrastAdjustment current;
    // The current brightness/contrast algorithm is read but not drawn; the legacy one is the one
    // that has a kernel.
    current.legacy = false;
    const Adjustment adjustment = current;
    EXPECT_NE(WhyNotDrawn(adjustment, ColourSpace::Rgb), nullptr);
    std::vector<std::uint8_t> row = RgbRow({{1, 2, 3}});
    // Calling the kernel despite the reason must leave the row alone, so a caller that doesn't ask
    // first gets its pixels back unchanged.
    AdjustRow(adjustment, ColourSpace::Rgb, row.data(), 1);
    EXPECT_EQ(PixelAt(row, 0), (Rgb8{1, 2, 3}));
    // An adjustment that holds nothing also has a reason, so null can't be mistaken for "nothing
    // was read".
    EXPECT_NE(WhyNotDrawn(Adjustment{}, ColourSpace::Rgb), nullptr);
}

// ------------------------------------------------------------ colour lookup

// A clrL block: version 1, then the descriptor embedding `file` in `format`
// (no file: an empty descriptor, as a lookup with nothing loaded is saved).
Bytes LookupBlock(const std::string& file, const char* format = "LUTFormatCUBE") {
    psdtest::DescriptorWriter d("null");
    // With no file, not even the lookup type is written. The parse must take these missing keys as
    // an empty lookup and not as damage.
    if (!file.empty()) {
        d.Enum("lookupType", "colorLookupType", "3DLUT").Bool("Dthr", true);
        d.Enum("LUTFormat", "LUTFormatType", format);
        d.RawData("LUT3DFileData", Bytes(file.begin(), file.end()));
        // These two name the order of the components and of the table's axes. The table text
        // passed in has red varying fastest.
        d.Enum("dataOrder", "colorLookupOrder", "rgbOrder").Enum("tableOrder", "colorLookupOrder", "bgrOrder");
    }
    return Words({1}) + d.Versioned();
}

// Two points a side: corner (r, g, b) of 0s and 1s gives (r g, b, 1 − r), red
// varying fastest. Trilinear interpolation reproduces each product exactly.
const char* const kTwoPointCube =
    "# comment\r\nTITLE \"corners\"\r\nLUT_3D_SIZE 2\r\n\r\n"
    "0 0 1\r\n0 0 0\r\n0 0 1\r\n1 0 0\r\n0 1 1\r\n0 1 0\r\n0 1 1\r\n1 1 0\r\n";

TEST_F(Adjustments, ColourLookupInterpolatesItsTableTrilinearly) {
    const auto row = Apply("clrL", LookupBlock(kTwoPointCube), {{102, 153, 51}, {255, 255, 255}, {0, 0, 0}});
    // (0.4, 0.6, 0.2): (0.4 · 0.6, 0.2, 0.6).
    EXPECT_EQ(PixelAt(row, 0), (Rgb8{Round8(0.24), 51, 153}));
    // White is corner (1, 1, 1), which gives (1 · 1, 1, 1 − 1). Black gives (0, 0, 1). Both must
    // come out exactly, at the two ends of the table.
    EXPECT_EQ(PixelAt(row, 1), (Rgb8{255, 255, 0}));
    EXPECT_EQ(PixelAt(row, 2), (Rgb8{0, 0, 255}));
}

TEST_F(Adjustments, ColourLookupFindsTheCellOfLargerTablesWithinItsDomain) {
    // Three points a side (0, ½, 1): red squared at each point, green and blue
    // as they are; each line's red varies fastest.
    std::string cube = "LUT_3D_SIZE 3\n";
    // Kept as text, because the table is built as a .cube file would spell it.
    const char* const point[3] = {"0", "0.5", "1"};
    const char* const squared[3] = {"0", "0.25", "1"};
    // Blue is the outer loop and red the inner one, which gives the order of lines the format
    // needs. Swapping the loops would exchange the axes.
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r) cube += std::string(squared[r]) + " " + point[g] + " " + point[b] + "\n";
    // 0.75 is halfway through the second cell: red 0.25 + ½ (1 − 0.25).
    const auto row = Apply("clrL", LookupBlock(cube), {{191, 64, 255}});
    const double red = 191 / 255.0;
    // 191 / 255 is 0.749, or 0.498 of the way into the second cell: 0.25 + 0.498 · 0.75 = 0.624,
    // or 159. A true square would give 143, so the value tells the interpolation from the function
    // it samples.
    EXPECT_EQ(PixelAt(row, 0), (Rgb8{Round8(0.25 + (2 * red - 1) * 0.75), 64, 255}));
    // A domain of 0..2: white falls on the middle of the two-point table,
    // (½ · ½, ½, 1 − ½).
    const std::string wide = std::string("DOMAIN_MAX 2 2 2\n") + kTwoPointCube;
    EXPECT_EQ(PixelAt(Apply("clrL", LookupBlock(wide), {{255, 255, 255}}), 0), (Rgb8{Round8(0.25), 128, 128}));
}

TEST_F(Adjustments, ColourLookupWithNothingLoadedChangesNothingAndOtherFormatsAreNamed) {
    EXPECT_EQ(PixelAt(Apply("clrL", LookupBlock(""), {{12, 34, 56}}), 0), (Rgb8{12, 34, 56}));
    // A format other than .cube still parses, so the layer can be named, but it has no table to
    // draw from.
    const Adjustment other = Read("clrL", LookupBlock("3DMESH\n", "LUTFormat3DL"));
    EXPECT_STREQ(AdjustmentName(other), "Color Lookup");
    EXPECT_NE(WhyNotDrawn(other, ColourSpace::Rgb), nullptr);
    EXPECT_NE(WhyNotDrawn(Read("clrL", LookupBlock(kTwoPointCube)), ColourSpace::Cmyk), nullptr);
    // An empty lookup has no reason against it even in gray, because it changes nothing in any
    // colour space; a loaded table is refused in CMYK above.
    EXPECT_EQ(WhyNotDrawn(Read("clrL", LookupBlock("")), ColourSpace::Gray), nullptr);
}

// A clrL block embedding only a device-link profile.
Bytes ProfileLookupBlock(const Bytes& profile) {
    psdtest::DescriptorWriter d("null");
    d.Enum("lookupType", "colorLookupType", "deviceLinkProfile").Bool("Dthr", false);
    // The profile stands alone, with no LUT3DFileData key, so the reader must turn to it without
    // having seen a table.
    d.RawData("profile", profile);
    return Words({1}) + d.Versioned();
}

#if PS30_WITH_LCMS2
// An RGB device link of three curves: red squared, green as it is, blue
// inverted.
Bytes CurvesDeviceLink() {
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    // Two entries make a straight line from 65535 down to 0, which inverts the channel.
    const cmsUInt16Number inverted[2] = {0xFFFF, 0};
    cmsToneCurve* curves[3] = {cmsBuildGamma(context, 2.0), cmsBuildGamma(context, 1.0),
                               cmsBuildTabulatedToneCurve16(context, 2, inverted)};
    cmsHPROFILE link = cmsCreateLinearizationDeviceLinkTHR(context, cmsSigRgbData, curves);
    cmsUInt32Number size = 0;
    // The first call, without a buffer, just reports the size; the second writes the profile into
    // a buffer of that size.
    cmsSaveProfileToMem(link, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(link, bytes.data(), &size);
    // The profile and the curves belong to this context, so they are released before it is
    // deleted.
    cmsCloseProfile(link);
    for (cmsToneCurve* curve : curves) cmsFreeToneCurve(curve);
    cmsDeleteContext(context);
    return bytes;
}

TEST_F(Adjustments, ColourLookupDrawsAnEmbeddedDeviceLinkProfile) {
    // Stops here if profile lookups aren't available, as each check below depends on them.
    ASSERT_TRUE(ProfileLookupsRead());
    const auto row = Apply("clrL", ProfileLookupBlock(CurvesDeviceLink()), {{128, 64, 200}, {255, 0, 255}});
    const Rgb8 first = PixelAt(row, 0);
    // Squaring in 0..1 gives 128 · 128 / 255 = 64.25. The tolerance of 1 covers the rounding of
    // the profile's curves.
    EXPECT_NEAR(first[0], 128.0 * 128 / 255, 1.0);
    EXPECT_NEAR(first[1], 64, 1.0);
    EXPECT_NEAR(first[2], 55, 1.0);
    EXPECT_EQ(PixelAt(row, 1), (Rgb8{255, 0, 0}));
    // Beside a .cube text that does not read, the profile draws.
    psdtest::DescriptorWriter d("null");
    // The single byte 'x' is no table. When it is the sole source, such text fails the block, as
    // in the damaged cases below; with a profile beside it the block must still read and draw.
    d.Enum("LUTFormat", "LUTFormatType", "LUTFormatCUBE").RawData("LUT3DFileData", Bytes{'x'});
    d.RawData("profile", CurvesDeviceLink());
    EXPECT_EQ(PixelAt(Apply("clrL", Words({1}) + d.Versioned(), {{255, 0, 255}}), 0), (Rgb8{255, 0, 0}));
}
#endif

TEST_F(Adjustments, ColourLookupOfAProfileThatIsNoDeviceLinkIsNamedNotDrawn) {
    // 200 bytes of 7 form no profile. The block itself is sound, so the parse succeeds and the
    // refusal comes from WhyNotDrawn. This holds whether or not the build includes the lcms2
    // tests.
    const Adjustment damaged = Read("clrL", ProfileLookupBlock(Bytes(200, 7)));
    EXPECT_STREQ(AdjustmentName(damaged), "Color Lookup");
    EXPECT_NE(WhyNotDrawn(damaged, ColourSpace::Rgb), nullptr);
}

// ------------------------------------------------------------ the parse's failures

TEST_F(Adjustments, DamagedBlocksFailWithTheirCause) {
    struct Case {
        const char* key;
        Bytes data;
        Failure cause;
    };
    // A complete, valid block. The case that uses it drops the last two bytes, so it runs out in
    // the final field.
    const Bytes hue = HueBlock(false, {0, 0, 0}, {0, 0, 0});
    // kTruncated means that the data ends inside a field, kBadAdjustment that a field was read and
    // refused, and kBadDescriptor that the descriptor itself is damaged. Several rows stop right
    // after the bad value: 20 curve points or 65 stops with no data behind them must give
    // kBadAdjustment, so the count has to be checked before the points are read. Cutting 7
    // characters from the cube text removes its last line, "1 1 0" with its line end.
    const Case cases[] = {
        {"levl", Words({2, 0, 255}), Failure::kTruncated},
        {"levl", Words({1}), Failure::kBadAdjustment},  // version
        {"curv", Bytes{0} + Words({1}) + Long(1) + Words({20}), Failure::kBadAdjustment},  // 20 points
        {"curv", Bytes{0} + Words({1}) + Long(1) + Words({2, 0, 100, 0, 50}), Failure::kBadAdjustment},  // inputs back
        {"curv", Bytes{0} + Words({1}) + Long(1) + Words({3, 0, 0}), Failure::kTruncated},
        {"hue2", Bytes(hue.begin(), hue.end() - 2), Failure::kTruncated},
        {"hue2", Words({2, 0, 0, 0, 0, 400, 0, 0}), Failure::kBadAdjustment},  // master hue
        {"brit", Words({0, 101, 127}) + Bytes{0}, Failure::kBadAdjustment},
        {"blnc", Words({0, 0, 0}), Failure::kTruncated},
        {"mixr", Words({1, 0}), Failure::kBadAdjustment},  // no output
        {"selc", Words({1, 2}), Failure::kBadAdjustment},  // method
        {"phfl", Words({2, 0, 0, 0, 0, 0}) + Long(101) + Bytes{0}, Failure::kBadAdjustment},  // density
        {"phfl", Words({2, 5, 0, 0, 0, 0}) + Long(50) + Bytes{0}, Failure::kBadAdjustment},  // colour space
        {"expA", Words({1}) + Float(NAN) + Float(0) + Float(1), Failure::kBadAdjustment},
        {"expA", Words({1}) + Float(1), Failure::kTruncated},
        {"grdm", Words({1, 0}) + Long(0) + Words({0}), Failure::kBadAdjustment},  // no stop
        {"grdm", Words({1, 0}) + Long(0) + Words({65}), Failure::kBadAdjustment},  // more stops than kept
        {"grdm", Words({1, 0}) + Long(0x7FFFFFFF), Failure::kTruncated},  // a name past the block
        {"post", Words({1, 0}), Failure::kBadAdjustment},
        {"thrs", Bytes{1}, Failure::kTruncated},
        {"abcd", {}, Failure::kBadAdjustment},
        {"vibA", Words({0, 16, 0}), Failure::kBadDescriptor},  // ends inside its class name
        {"vibA", VibranceBlock(101, 0), Failure::kBadAdjustment},
        {"blwh", Long(15) + Bytes(8, 0), Failure::kBadDescriptor},  // descriptor version
        {"clrL", Words({2}) + psdtest::DescriptorWriter("null").Versioned(), Failure::kBadAdjustment},  // version
        {"clrL", Words({1, 0}), Failure::kBadDescriptor},
        {"clrL", Bytes{0}, Failure::kTruncated},
        {"clrL", LookupBlock("LUT_3D_SIZE 1\n0 0 0\n"), Failure::kBadAdjustment},
        {"clrL", LookupBlock("LUT_3D_SIZE 66\n"), Failure::kBadAdjustment},
        {"clrL", LookupBlock("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n"), Failure::kBadAdjustment},
        {"clrL", LookupBlock(std::string(kTwoPointCube) + "1 1 1\n"), Failure::kBadAdjustment},  // a point too many
        {"clrL", LookupBlock(std::string(kTwoPointCube, std::strlen(kTwoPointCube) - 7)), Failure::kBadAdjustment},
        {"clrL", LookupBlock(std::string(kTwoPointCube, std::strlen(kTwoPointCube) - 7) + "1 nan 0\n"),
         Failure::kBadAdjustment},
        {"clrL", LookupBlock("LUT_3D_SIZE 2\nDOMAIN_MAX 0 1 1\n"), Failure::kBadAdjustment},
        {"clrL", LookupBlock("LUT_3D_SIZE 2\n0 0\n"), Failure::kBadAdjustment},  // two numbers a point
    };
    for (const Case& c : cases) {
        // The cases share one assertion line, so the key and the bytes are what identify a failing
        // one.
        SCOPED_TRACE(std::string(c.key) + ": " + Hex(c.data));
        EXPECT_EQ(Fails(c.key, c.data), c.cause);
    }
}

// ------------------------------------------------------- from a layer's blocks

class LayerAdjustments : public Adjustments {
protected:
    void SetUp() override {
        // The dialect matters: a document made without it reports no adjustments, as
        // TheThreeZeroRulesReadNoAdjustment checks. The services are attached before any Parse.
        doc = std::make_unique<CPS30Document>(kPSDDialect);
        doc->AttachServices(&env.handles(), &env.memory(), &env.host());
    }
    // The layer has an empty rectangle and no channels, so its blocks are all that it contributes.
    static psdtest::Layer LayerWith(std::vector<psdtest::InfoBlock> info) {
        psdtest::Layer layer;
        layer.name = "adjustment";
        layer.info = std::move(info);
        return layer;
    }
};

TEST_F(LayerAdjustments, TheFirstAdjustmentOfEachRecordIsFoundAndADamagedOneFailsOnlyItself) {
    psdtest::Document document = SmallRgb();
    document.layers.layers = {
        LayerWith({psdtest::LayerIdBlock(4), Block("post", Words({3, 0})), Block("nvrt")}),
        LayerWith({Block("brit", Words({10, 0, 127}) + Bytes{0, 0}), Block("CgEd", BrightnessDescriptor(30, -5, true))}),
        LayerWith({Block("levl", Words({2, 0, 255}))}),
        LayerWith({psdtest::UnicodeNameBlock("plain")}),
    };
    const Bytes file = document.Build();
    ASSERT_EQ(Parse(file), kKroOk);  // the damaged settings fail no part of the document
    ASSERT_EQ(doc->layerCount, 4);
    // ReadLayerAdjustment reads the settings from the stream by the layer's record, so the stream
    // must hold the same bytes that were parsed.
    UseBytes(file);
    Adjustment adjustment;
    Diagnosis failure;
    ASSERT_EQ(ReadLayerAdjustment(stream, 1, doc->layers[0], 0, adjustment, failure), kKroOk);
    // The id block is passed over, and of the two adjustments in this record the earlier one,
    // posterize, wins over invert.
    ASSERT_TRUE(std::holds_alternative<PosterizeAdjustment>(adjustment));
    EXPECT_EQ(std::get<PosterizeAdjustment>(adjustment).levels, 3);
    ASSERT_EQ(ReadLayerAdjustment(stream, 1, doc->layers[1], 1, adjustment, failure), kKroOk);
    ASSERT_TRUE(std::holds_alternative<BrightnessContrastAdjustment>(adjustment));
    EXPECT_TRUE(std::get<BrightnessContrastAdjustment>(adjustment).legacy);
    // 'CgEd' comes after 'brit' but replaces its values. The rule that the first adjustment wins
    // therefore holds between kinds, not between these two blocks.
    EXPECT_EQ(std::get<BrightnessContrastAdjustment>(adjustment).brightness, 30);  // the descriptor's, not 10
    EXPECT_EQ(std::get<BrightnessContrastAdjustment>(adjustment).contrast, -5);
    // `adjustment` still holds layer 1's settings at this point, so the monostate check below
    // shows that the failure clears them.
    EXPECT_EQ(ReadLayerAdjustment(stream, 1, doc->layers[2], 2, adjustment, failure), kKroErr_ReadFailed);
    EXPECT_EQ(failure.cause, Failure::kTruncated);
    EXPECT_EQ(failure.layer, 2);
    EXPECT_EQ(failure.section, kKroSection_LayerRecord);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(adjustment));
    // A layer without an adjustment is a success with an empty result, which lets callers tell it
    // from a damaged one.
    ASSERT_EQ(ReadLayerAdjustment(stream, 1, doc->layers[3], 3, adjustment, failure), kKroOk);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(adjustment));
}

TEST_F(LayerAdjustments, TheThreeZeroRulesReadNoAdjustment) {
    // Replaces the document from SetUp with one made without a dialect argument. The same 'nvrt'
    // block then has to be ignored without an error.
    doc = std::make_unique<CPS30Document>();
    doc->AttachServices(&env.handles(), &env.memory(), &env.host());
    psdtest::Document document = SmallRgb();
    document.layers.layers = {LayerWith({Block("nvrt")})};
    const Bytes file = document.Build();
    ASSERT_EQ(Parse(file), kKroOk);
    UseBytes(file);
    // Preset to a value, so the last check shows that it was emptied and not merely left as it
    // was.
    Adjustment adjustment = InvertAdjustment{};
    Diagnosis failure;
    EXPECT_EQ(ReadLayerAdjustment(stream, 1, doc->layers[0], 0, adjustment, failure), kKroOk);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(adjustment));
}

// Documents of the corpus that hold one layer of every kind: each reads, as
// its layer's name says, with the settings its panel shows.
TEST_F(LayerAdjustments, EveryKindOfTheCorpusReads) {
    const std::filesystem::path corpus = PS30_CORPUS_DIR;
    const char* const files[] = {"ag-psd/test/read-write/adjustments/expected.psd",
                                 "psd-tools/tests/psd_files/fill_adjustments.psd"};
    // The corpus is optional: without its folder the test is skipped, not failed.
    if (!std::filesystem::is_directory(corpus / "files")) GTEST_SKIP() << "no corpus at " << corpus;
    for (const char* name : files) {
        SCOPED_TRACE(name);
        std::ifstream in(corpus / "files" / name, std::ios::binary);
        // The extra parentheses around the first iterator are needed. Without them the line would
        // declare a function named `file`.
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(Parse(file), kKroOk);
        UseBytes(file);
        int adjustments = 0;
        for (std::int32_t i = 0; i < doc->layerCount; ++i) {
            Adjustment adjustment;
            Diagnosis failure;
            ASSERT_EQ(ReadLayerAdjustment(stream, 1, doc->layers[i], i, adjustment, failure), kKroOk);
            // Layers without an adjustment are legitimate here and stay out of the count.
            if (std::holds_alternative<std::monostate>(adjustment)) continue;
            ++adjustments;
            const std::string kind = AdjustmentName(adjustment);
            // Compares just the start of the layer's name, so a name with something added after
            // the kind still matches.
            EXPECT_EQ(std::string(doc->layers[i].name).substr(0, kind.size()), kind);
            // Brightness/contrast here is the current algorithm, not drawn.
            EXPECT_EQ(WhyNotDrawn(adjustment, ColourSpace::Rgb) != nullptr, kind == "Brightness/Contrast") << kind;
        }
        // Needed because the loop skips empty results: a reader that found nothing would otherwise
        // pass.
        EXPECT_EQ(adjustments, 16);
    }
    // The values of some panels of the first file.
    std::ifstream in(corpus / "files" / files[0], std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // `doc` and the stream still belong to the second file after the loop, so the first file is
    // parsed again before its layers are read.
    ASSERT_EQ(Parse(file), kKroOk);
    UseBytes(file);
    // Takes an index in the order of the document's layers. A layer of another kind makes std::get
    // throw, which fails the test at that line.
    const auto read = [&](std::int32_t index) {
        Adjustment adjustment;
        Diagnosis failure;
        EXPECT_EQ(ReadLayerAdjustment(stream, 1, doc->layers[index], index, adjustment, failure), kKroOk);
        return adjustment;
    };
    const auto levels = std::get<LevelsAdjustment>(read(2));
    EXPECT_EQ(levels.records[0].inputFloor, 10);
    EXPECT_EQ(levels.records[0].inputCeiling, 245);
    const auto curves = std::get<CurvesAdjustment>(read(3));
    ASSERT_EQ(curves.curves[0].pointCount, 5);
    EXPECT_EQ(curves.curves[0].points[1].input, 38);
    EXPECT_EQ(curves.curves[0].points[1].output, 17);
    const auto hue = std::get<HueSaturationAdjustment>(read(6));
    EXPECT_EQ(hue.master.saturation, -40);
    EXPECT_EQ(hue.master.lightness, 5);
    EXPECT_EQ(hue.ranges[0].beginRamp, 315);
    const auto map = std::get<GradientMapAdjustment>(read(15));
    ASSERT_EQ(map.stopCount, 2);
    EXPECT_EQ(map.stops[1].components[0], 0xFFFF);
    // 0x7C7C is the 8-bit value 0x7C widened to 16 bits by repeating the byte, that is 124 × 257.
    EXPECT_EQ(map.stops[1].components[1], 0x7C7C);
    const auto brightness = std::get<BrightnessContrastAdjustment>(read(1));
    EXPECT_EQ(brightness.brightness, 22);
    EXPECT_EQ(brightness.contrast, -7);
    EXPECT_FALSE(brightness.legacy);
    const auto vibrance = std::get<VibranceAdjustment>(read(5));
    EXPECT_EQ(vibrance.vibrance, 21);
    EXPECT_EQ(vibrance.saturation, -4);
    const auto bw = std::get<BlackAndWhiteAdjustment>(read(8));
    // Weights aren't limited to 0..100: this one is negative and the next is above 200, so the
    // parse must keep the sign and accept the larger range.
    EXPECT_EQ(bw.weights[0], -40);
    EXPECT_EQ(bw.weights[1], 235);
    EXPECT_TRUE(bw.useTint);
    const auto lookup = std::get<ColourLookupAdjustment>(read(11));  // its .cube text
    ASSERT_EQ(lookup.size, 17);
    // 17 points a side and three components each: 14739 floats in one flat vector.
    ASSERT_EQ(lookup.table.size(), 17u * 17 * 17 * 3);
    EXPECT_FLOAT_EQ(lookup.table[0], 0.023529f);
    EXPECT_FLOAT_EQ(lookup.table[3], 0.074510f);  // red's second point
    EXPECT_FLOAT_EQ(lookup.table.back(), 0.945098f);
    const auto selective = std::get<SelectiveColourAdjustment>(read(16));
    EXPECT_TRUE(selective.absolute);
    // The first index is the colour range and the second the ink: reds, cyan +15 and then magenta
    // −14.
    EXPECT_EQ(selective.inks[0][0], 15);
    EXPECT_EQ(selective.inks[0][1], -14);
}

// The compositor's hook: an adjustment layer changes what lies below it.
class RenderedAdjustments : public LayerAdjustments {
protected:
    // Collects the rendered rows in memory. It ignores the row position and just appends, so it
    // relies on the rows arriving from top to bottom.
    struct Rows final : RenderedRows {
        KroResult PutRows(std::int32_t, std::int32_t rowCount, const std::uint8_t* rows, std::size_t rowBytes) override {
            pixels.insert(pixels.end(), rows, rows + static_cast<std::size_t>(rowCount) * rowBytes);
            return kKroOk;
        }
        std::vector<std::uint8_t> pixels;
    };

    // A 2 × 1 RGB document: a layer (10, 100, 200), (250, 0, 128) of `alpha`
    // under a layer holding `info` and no pixels; rendered RGBA.
    std::vector<std::uint8_t> Render(std::vector<psdtest::InfoBlock> info, RenderReport& report, int alpha = 255) {
        // The stored composite is all zeros, so the pixels the tests expect can't have come from
        // it; they have to be rendered from the layers.
        psdtest::Document document = psdtest::CompositeDocument(
            psdtest::kRGB, {psdtest::Fill(2, 1, 0), psdtest::Fill(2, 1, 0), psdtest::Fill(2, 1, 0)});
        psdtest::Layer picture;
        picture.bottom = 1;
        picture.right = 2;
        picture.name = "picture";
        const auto plane = [](int a, int b) {
            return psdtest::FromFunction(2, 1, 8, [a, b](std::int32_t x, std::int32_t) { return x == 0 ? a : b; });
        };
        // Channel id -1 is transparency and 0, 1 and 2 are red, green and blue. The transparency
        // is filled with `alpha`, so both pixels are equally opaque.
        picture.channels = {psdtest::Channel(-1, psdtest::Fill(2, 1, alpha)), psdtest::Channel(0, plane(10, 250)),
                            psdtest::Channel(1, plane(100, 0)), psdtest::Channel(2, plane(200, 128))};
        // Layers are listed from the bottom up: the picture comes first, so the adjustment lies
        // above it and can act on it.
        document.layers.layers = {picture, LayerWith(std::move(info))};
        const Bytes file = document.Build();
        EXPECT_EQ(Parse(file), kKroOk);
        UseBytes(file);
        Rows rows;
        EXPECT_EQ(RenderComposite(*doc, stream, RenderOptions{}, rows, &report), kKroOk);
        return rows.pixels;
    }
};

TEST_F(RenderedAdjustments, AnAdjustmentLayerChangesWhatLiesBelowAndADamagedOneIsSkipped) {
    RenderReport inverted;
    EXPECT_EQ(Render({Block("nvrt")}, inverted), (std::vector<std::uint8_t>{245, 155, 55, 255, 5, 255, 127, 255}));
    // The report's bit stays clear when the adjustment was drawn. The damaged case below expects
    // it to be set.
    EXPECT_EQ(inverted.skippedFeatures & kRenderSkip_Adjustment, 0u);

    RenderReport posterized;
    // With two levels, samples under the middle go to 0 and the rest to 255: (10, 100, 200)
    // becomes (0, 0, 255) and 128 counts as the upper half.
    EXPECT_EQ(Render({Block("post", Words({2, 0}))}, posterized),
              (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 255, 255}));

    RenderReport damaged;
    // One level is refused by the parse. The render must still succeed and return the picture
    // unchanged, with the skipped adjustment noted in the report.
    EXPECT_EQ(Render({Block("post", Words({1, 0}))}, damaged),
              (std::vector<std::uint8_t>{10, 100, 200, 255, 250, 0, 128, 255}));
    EXPECT_NE(damaged.skippedFeatures & kRenderSkip_Adjustment, 0u);
}

TEST_F(RenderedAdjustments, AnAdjustmentOverPartlyTransparentPixelsChangesTheirColourNotTheirAlpha) {
    RenderReport report;
    // The colours equal those of the opaque case because the output isn't premultiplied: alpha 51
    // stays beside the fully inverted colour. Inverting premultiplied samples would give other
    // values.
    EXPECT_EQ(Render({Block("nvrt")}, report, 51), (std::vector<std::uint8_t>{245, 155, 55, 51, 5, 255, 127, 51}));
}

}  // namespace
}  // namespace parsetest
