// The compositor's kernels against the formulas written out again in double
// precision (BlendReference.h): hand-made cells for every mode, colour space
// and depth under a few opacity, fill and mask settings, within a level at 8
// and 16 bits and 1e-6 in floats; exact values worked by hand for each mode;
// the fill's two placements; dissolve's pattern; the mode keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "render/BlendMode.h"
#include "render/CompositeRow.h"
#include "tests/unit/BlendReference.h"

namespace {

// A cell: backdrop and source as four colour levels and alpha (8-bit levels;
// a colour space takes the channels it has), and the mask's level.
struct Cell {
    std::array<int, 5> backdrop;
    std::array<int, 5> source;
    int mask;
};

// Opaque and translucent pairs, a transparent backdrop, a gray, a white and a
// black source, pairs whose sums meet the top exactly (hard mix's threshold).
const std::vector<Cell> kCells = {
    {{200, 100, 50, 120, 255}, {30, 160, 220, 70, 255}, 255},
    {{10, 240, 128, 200, 255}, {128, 128, 128, 128, 255}, 255},
    {{255, 0, 0, 255, 255}, {0, 0, 255, 40, 255}, 200},
    {{90, 90, 90, 30, 255}, {250, 20, 140, 220, 128}, 255},
    {{60, 180, 200, 160, 100}, {220, 200, 10, 90, 255}, 255},
    {{0, 0, 0, 0, 0}, {180, 40, 90, 250, 200}, 255},
    {{240, 230, 250, 210, 180}, {5, 60, 30, 15, 90}, 128},
    {{128, 64, 32, 100, 255}, {255, 255, 255, 255, 255}, 255},
    {{255, 255, 255, 255, 255}, {0, 0, 0, 0, 255}, 255},
    {{0, 0, 0, 0, 255}, {255, 0, 128, 60, 255}, 230},
};

// The settings each cell is composited under.
const std::vector<LayerBlend> SettingsFor(BlendMode mode) {
    return {
        {mode, 1.0f, 1.0f, FillRule::AsPhotoshop, 0},
        {mode, 0.6f, 1.0f, FillRule::AsPhotoshop, 1},
        {mode, 1.0f, 0.45f, FillRule::AsPhotoshop, 2},
        {mode, 0.8f, 0.3f, FillRule::AfterBlend, 3},
        {mode, 0.7f, 0.6f, FillRule::AsPhotoshop, 7},
    };
}

// A 16-bit sample of an 8-bit level, off the 257 multiples between the ends,
// so the wider depth sees fractions of its own.
int Widen(int level) {
    if (level == 0 || level == 255) return level * 257;
    return level * 257 + (level < 128 ? 31 : -77);
}

template <typename Sample>
struct Depth;

template <>
struct Depth<std::uint8_t> {
    static std::uint8_t Of(int level) { return static_cast<std::uint8_t>(level); }
    static double Fraction(std::uint8_t v) { return v / 255.0; }
    static constexpr double kScale = 255.0, kTolerance = 1.0;
};

template <>
struct Depth<std::uint16_t> {
    static std::uint16_t Of(int level) { return static_cast<std::uint16_t>(Widen(level)); }
    static double Fraction(std::uint16_t v) { return v / 65535.0; }
    static constexpr double kScale = 65535.0, kTolerance = 1.0;
};

template <>
struct Depth<float> {
    static float Of(int level) { return static_cast<float>(Widen(level) / 65535.0); }
    static double Fraction(float v) { return v; }
    static constexpr double kScale = 1.0, kTolerance = 1e-6;
};

template <typename Sample>
reference::Pixel PixelOf(const Sample* samples, int colours) {
    reference::Pixel pixel;
    for (int c = 0; c < colours; ++c) pixel.colour[c] = Depth<Sample>::Fraction(samples[c]);
    pixel.alpha = Depth<Sample>::Fraction(samples[colours]);
    return pixel;
}

constexpr RowOrigin kOrigin{5, 9};

// Every cell composited in one row under one setting, each pixel beside the
// reference; failures name the cell and the channel.
template <typename Sample>
void ExpectCellsMatchTheReference(ColourSpace space, const LayerBlend& blend) {
    const int colours = ColourChannelsOf(space);
    const int stride = colours + 1;
    std::vector<Sample> source, backdrop, mask;
    for (const Cell& cell : kCells) {
        for (int c = 0; c < colours; ++c) {
            backdrop.push_back(Depth<Sample>::Of(cell.backdrop[c]));
            source.push_back(Depth<Sample>::Of(cell.source[c]));
        }
        backdrop.push_back(Depth<Sample>::Of(cell.backdrop[4]));
        source.push_back(Depth<Sample>::Of(cell.source[4]));
        mask.push_back(Depth<Sample>::Of(cell.mask));
    }
    const std::vector<Sample> before = backdrop;
    CompositeRow(space, blend, kOrigin, source.data(), mask.data(), backdrop.data(), kCells.size());
    for (std::size_t i = 0; i < kCells.size(); ++i) {
        const double threshold = DissolveThreshold(kOrigin.x + static_cast<std::int32_t>(i), kOrigin.y, blend.dissolveSeed);
        const reference::Pixel expected =
            reference::Composite(space, blend, PixelOf(&before[i * stride], colours), PixelOf(&source[i * stride], colours),
                                 Depth<Sample>::Fraction(mask[i]), threshold);
        for (int c = 0; c <= colours; ++c) {
            const double want = (c == colours ? expected.alpha : expected.colour[c]) * Depth<Sample>::kScale;
            const double got = Depth<Sample>::Fraction(backdrop[i * stride + c]) * Depth<Sample>::kScale;
            EXPECT_NEAR(got, want, Depth<Sample>::kTolerance)
                << "cell " << i << " channel " << c << " opacity " << blend.opacity << " fill " << blend.fill
                << (blend.fillRule == FillRule::AfterBlend ? " after the blend" : "");
        }
    }
}

using ModeCase = std::tuple<BlendMode, ColourSpace, int>;

class CompositeRowCells : public testing::TestWithParam<ModeCase> {};

TEST_P(CompositeRowCells, MatchTheFormulasUnderEverySetting) {
    const auto [mode, space, depth] = GetParam();
    for (const LayerBlend& blend : SettingsFor(mode)) {
        if (depth == 8) ExpectCellsMatchTheReference<std::uint8_t>(space, blend);
        if (depth == 16) ExpectCellsMatchTheReference<std::uint16_t>(space, blend);
        if (depth == 32) ExpectCellsMatchTheReference<float>(space, blend);
    }
}

std::string KeyName(BlendMode mode) {
    const std::uint32_t key = KeyOfBlendMode(mode);
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((key >> shift) & 0xFF);
        if (c != ' ') name += c;
    }
    return name;
}

std::string CaseName(const testing::TestParamInfo<ModeCase>& info) {
    const auto [mode, space, depth] = info.param;
    const char* spaces[] = {"Rgb", "Gray", "Cmyk"};
    return KeyName(mode) + "_" + spaces[static_cast<int>(space)] + std::to_string(depth);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, CompositeRowCells,
                         testing::Combine(testing::ValuesIn(AllBlendModes().begin(), AllBlendModes().end()),
                                          testing::Values(ColourSpace::Rgb, ColourSpace::Gray, ColourSpace::Cmyk),
                                          testing::Values(8, 16, 32)),
                         CaseName);

// Values worked by hand: opaque pixels, one setting (opacity and fill 1 unless
// given), the expected level of each colour channel.
struct Anchor {
    BlendMode mode;
    ColourSpace space;
    int depth;
    std::array<int, 4> backdrop, source, expected;
    float fill = 1.0f;
    FillRule fillRule = FillRule::AsPhotoshop;
};

using enum BlendMode;
constexpr ColourSpace kRgb = ColourSpace::Rgb, kGray = ColourSpace::Gray, kCmyk = ColourSpace::Cmyk;

const std::vector<Anchor> kAnchors = {
    {Normal, kRgb, 8, {10, 20, 30}, {200, 100, 0}, {200, 100, 0}},
    {Multiply, kGray, 8, {128}, {128}, {64}},                    // 64.25
    {Multiply, kGray, 16, {32768}, {32768}, {16384}},            // 16384.25
    {Multiply, kCmyk, 8, {128, 255, 0, 200}, {128, 100, 255, 255}, {64, 100, 0, 200}},
    {Screen, kGray, 8, {128}, {128}, {192}},                     // 191.75
    {Overlay, kRgb, 8, {0, 255, 0}, {200, 50, 255}, {0, 255, 0}},
    {SoftLight, kGray, 8, {32}, {255}, {90}},                    // sqrt: 90.33 (a cubic would give 88)
    {HardLight, kGray, 8, {100}, {255}, {255}},
    {Darken, kRgb, 8, {100, 200, 0}, {200, 100, 0}, {100, 100, 0}},
    {Lighten, kRgb, 8, {100, 200, 0}, {200, 100, 0}, {200, 200, 0}},
    {ColourDodge, kGray, 8, {100}, {255}, {255}},
    {ColourDodge, kGray, 8, {0}, {255}, {0}},
    {ColourDodge, kGray, 16, {1}, {65535}, {65535}},
    {ColourBurn, kGray, 8, {255}, {0}, {255}},
    {ColourBurn, kGray, 8, {100}, {0}, {0}},
    {LinearBurn, kGray, 8, {100}, {100}, {0}},
    {LinearDodge, kGray, 8, {200}, {100}, {255}},
    {VividLight, kGray, 8, {100}, {64}, {0}},
    {LinearLight, kGray, 8, {100}, {200}, {245}},
    {PinLight, kGray, 8, {200}, {50}, {100}},
    {HardMix, kRgb, 8, {128, 127, 0}, {127, 127, 255}, {255, 0, 255}},
    {HardMix, kGray, 16, {32768}, {32767}, {65535}},
    {Difference, kGray, 8, {200}, {50}, {150}},
    {Exclusion, kGray, 8, {255}, {55}, {200}},
    {Subtract, kGray, 8, {50}, {100}, {0}},
    {Divide, kGray, 8, {100}, {0}, {255}},                       // division by black saturates
    {Divide, kGray, 8, {0}, {0}, {255}},
    {Divide, kGray, 8, {30}, {120}, {64}},                       // 63.75
    {DarkerColour, kRgb, 8, {255, 0, 0}, {0, 0, 255}, {0, 0, 255}},
    {LighterColour, kRgb, 8, {255, 0, 0}, {0, 0, 255}, {255, 0, 0}},
    {DarkerColour, kCmyk, 8, {255, 255, 255, 40}, {0, 255, 255, 255}, {255, 255, 255, 40}},
    {Luminosity, kRgb, 8, {255, 0, 0}, {128, 128, 128}, {255, 74, 74}},  // clipped: 73.57
    {Saturation, kRgb, 8, {200, 100, 0}, {128, 128, 128}, {119, 119, 119}},
    {Hue, kRgb, 8, {200, 100, 0}, {128, 128, 128}, {119, 119, 119}},
    {Colour, kRgb, 8, {128, 128, 128}, {200, 100, 0}, {209, 109, 9}},
    {Hue, kGray, 8, {90}, {200}, {90}},
    {Saturation, kGray, 8, {90}, {200}, {90}},
    {Colour, kGray, 8, {90}, {200}, {90}},
    {Luminosity, kGray, 8, {90}, {200}, {200}},
    {Luminosity, kCmyk, 8, {100, 100, 100, 10}, {200, 200, 200, 250}, {200, 200, 200, 250}},
    {Colour, kCmyk, 8, {100, 100, 100, 10}, {200, 200, 200, 250}, {100, 100, 100, 10}},
    // The fill before the blend: a dodge by a white source at fill 0.5 is a
    // dodge by 50% gray (101 → 202); after it, half way to white (178).
    {ColourDodge, kGray, 8, {101}, {255}, {202}, 0.5f},
    {ColourDodge, kGray, 8, {101}, {255}, {178}, 0.5f, FillRule::AfterBlend},
    {Multiply, kGray, 8, {100}, {0}, {50}, 0.5f},                // not of the eight: as opacity
};

template <typename Sample>
std::vector<int> CompositeAnchor(const Anchor& anchor) {
    const int colours = ColourChannelsOf(anchor.space);
    const Sample top = std::is_same_v<Sample, std::uint8_t> ? 255 : 65535;
    std::vector<Sample> backdrop, source;
    for (int c = 0; c < colours; ++c) {
        backdrop.push_back(static_cast<Sample>(anchor.backdrop[c]));
        source.push_back(static_cast<Sample>(anchor.source[c]));
    }
    backdrop.push_back(top);
    source.push_back(top);
    const LayerBlend blend{anchor.mode, 1.0f, anchor.fill, anchor.fillRule, 0};
    CompositeRow(anchor.space, blend, {}, source.data(), static_cast<const Sample*>(nullptr), backdrop.data(), 1);
    EXPECT_EQ(backdrop[colours], top);
    return {backdrop.begin(), backdrop.end() - 1};
}

TEST(CompositeRowAnchors, GiveTheValuesWorkedByHand) {
    for (const Anchor& anchor : kAnchors) {
        const std::vector<int> got =
            anchor.depth == 8 ? CompositeAnchor<std::uint8_t>(anchor) : CompositeAnchor<std::uint16_t>(anchor);
        const std::vector<int> want(anchor.expected.begin(), anchor.expected.begin() + ColourChannelsOf(anchor.space));
        EXPECT_EQ(got, want) << KeyName(anchor.mode) << " at " << anchor.depth << " bits, fill " << anchor.fill;
    }
}

// Fill below 1 differs between its placements for exactly the eight modes, on
// an opaque backdrop; at fill 1 the placements agree for every mode.
TEST(CompositeRowFill, ActsBeforeTheBlendForExactlyTheEightModes) {
    const std::vector<std::uint8_t> source = {30, 160, 220, 255, 255, 0, 128, 255, 200, 10, 90, 255};
    const std::vector<std::uint8_t> backdrop = {200, 100, 50, 255, 64, 128, 192, 255, 10, 240, 160, 255};
    for (BlendMode mode : AllBlendModes()) {
        for (float fill : {0.4f, 1.0f}) {
            std::vector<std::uint8_t> before = backdrop, after = backdrop;
            CompositeRow(ColourSpace::Rgb, {mode, 1.0f, fill, FillRule::AsPhotoshop, 0}, {}, source.data(), nullptr,
                         before.data(), 3);
            CompositeRow(ColourSpace::Rgb, {mode, 1.0f, fill, FillRule::AfterBlend, 0}, {}, source.data(), nullptr,
                         after.data(), 3);
            EXPECT_EQ(before != after, fill < 1.0f && FillActsBeforeBlend(mode)) << KeyName(mode) << " fill " << fill;
        }
    }
}

// A source of no coverage (transparent, opacity 0, mask 0) leaves the backdrop's
// samples exactly as they were, in every mode.
TEST(CompositeRowCoverage, NoCoverageLeavesTheBackdrop) {
    const std::vector<std::uint16_t> source = {1000, 60000, 300, 0, 40000, 2000, 100, 65535};
    const std::vector<std::uint16_t> mask = {65535, 0};
    const std::vector<std::uint16_t> backdrop = {7, 30000, 65535, 40000, 9, 8, 7, 65535};
    for (BlendMode mode : AllBlendModes()) {
        for (float opacity : {0.0f, 1.0f}) {
            std::vector<std::uint16_t> row = backdrop;
            CompositeRow(ColourSpace::Rgb, {mode, opacity, 1.0f, FillRule::AsPhotoshop, 3}, {}, source.data(),
                         mask.data(), row.data(), 2);
            EXPECT_EQ(row, backdrop) << KeyName(mode) << " opacity " << opacity;
        }
    }
}

// Dissolve draws whole pixels where the threshold falls below the coverage: as
// many as the coverage says, the same ones each time, others under another seed.
TEST(CompositeRowDissolve, DrawsWholePixelsInAFixedPattern) {
    constexpr std::size_t kPixels = 1 << 16;
    const std::vector<std::uint8_t> source = [] {
        std::vector<std::uint8_t> row;
        for (std::size_t i = 0; i < kPixels; ++i) row.insert(row.end(), {255, 255});
        return row;
    }();
    const auto dissolve = [&](std::uint32_t seed) {
        std::vector<std::uint8_t> row(2 * kPixels, 0);
        for (std::size_t i = 0; i < kPixels; ++i) row[2 * i + 1] = 255;
        CompositeRow(ColourSpace::Gray, {BlendMode::Dissolve, 0.3f, 1.0f, FillRule::AsPhotoshop, seed}, {0, 4},
                     source.data(), nullptr, row.data(), kPixels);
        return row;
    };
    const std::vector<std::uint8_t> first = dissolve(11);
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < kPixels; ++i) {
        ASSERT_TRUE(first[2 * i] == 0 || first[2 * i] == 255) << i;
        drawn += first[2 * i] == 255;
    }
    EXPECT_NEAR(static_cast<double>(drawn) / kPixels, 0.3, 0.01);
    EXPECT_EQ(dissolve(11), first);
    EXPECT_NE(dissolve(12), first);
}

TEST(BlendModeKeys, NameEveryModeAndNoOther) {
    const char* keys[] = {"norm", "diss", "dark", "mul ", "idiv", "lbrn", "dkCl", "lite", "scrn",
                          "div ", "lddg", "lgCl", "over", "sLit", "hLit", "vLit", "lLit", "pLit",
                          "hMix", "diff", "smud", "fsub", "fdiv", "hue ", "sat ", "colr", "lum "};
    ASSERT_EQ(std::size(keys), AllBlendModes().size());
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const std::uint32_t key = (std::uint32_t{static_cast<std::uint8_t>(keys[i][0])} << 24) |
                                  (std::uint32_t{static_cast<std::uint8_t>(keys[i][1])} << 16) |
                                  (std::uint32_t{static_cast<std::uint8_t>(keys[i][2])} << 8) |
                                  static_cast<std::uint8_t>(keys[i][3]);
        EXPECT_EQ(BlendModeOfKey(key), AllBlendModes()[i]) << keys[i];
        EXPECT_EQ(KeyOfBlendMode(AllBlendModes()[i]), key) << keys[i];
    }
    EXPECT_FALSE(BlendModeOfKey(FourCharacterKey("pass")).has_value());  // a group's, no pixel mode
    EXPECT_FALSE(BlendModeOfKey(FourCharacterKey("xxxx")).has_value());
    const std::vector<BlendMode> eight = {ColourBurn, LinearBurn, ColourDodge, LinearDodge,
                                          VividLight, LinearLight, HardMix,    Difference};
    for (BlendMode mode : AllBlendModes()) {
        EXPECT_EQ(FillActsBeforeBlend(mode), std::find(eight.begin(), eight.end(), mode) != eight.end())
            << KeyName(mode);
    }
}

}  // namespace

namespace {

// Normal at full coverage takes shortcuts (opaque and clear runs, four 8-bit
// pixels at a time over an opaque backdrop): every source alpha over every
// backdrop level, in rows whose groups of four are wholly, partly or not at all
// over an opaque backdrop, must give the rounded (a s + (255 - a) b) / 255 of
// an opaque backdrop, and source-over elsewhere as the float kernel does.
TEST(CompositeRowNormal, ShortcutsGiveTheFormulasRoundedExactly) {
    for (const int backdropLevel : {0, 1, 77, 128, 254, 255}) {
        std::vector<std::uint8_t> source, backdrop;
        for (int a = 0; a < 256; ++a) {
            for (const int s : {0, 255, 3 * a % 256}) {
                source.insert(source.end(), {std::uint8_t(s), std::uint8_t(255 - s), std::uint8_t(a / 2), std::uint8_t(a)});
                // Every fifth backdrop pixel translucent, so that some groups of four are not opaque.
                const std::uint8_t alpha = source.size() % 20 == 0 ? 128 : 255;
                backdrop.insert(backdrop.end(), {std::uint8_t(backdropLevel), std::uint8_t(255 - backdropLevel), 9, alpha});
            }
        }
        std::vector<std::uint8_t> result = backdrop;
        const std::size_t pixels = source.size() / 4;
        CompositeRow(ColourSpace::Rgb, LayerBlend{}, {0, 0}, source.data(), static_cast<const std::uint8_t*>(nullptr),
                     result.data(), pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            const int a = source[4 * i + 3];
            const int ab = backdrop[4 * i + 3];
            for (int c = 0; c < 3; ++c) {
                const int s = source[4 * i + c], b = backdrop[4 * i + c];
                if (ab == 255) {
                    const int expected = (a * s + (255 - a) * b + 127) / 255;
                    ASSERT_EQ(result[4 * i + c], expected) << "pixel " << i << " channel " << c;
                } else {
                    const double as = a / 255.0, abf = ab / 255.0, ar = as + abf * (1 - as);
                    const double expected = ar > 0 ? (as * s + (1 - as) * abf * b) / ar : b;
                    ASSERT_NEAR(result[4 * i + c], expected, 1.0) << "pixel " << i << " channel " << c;
                }
            }
            const double ar = a / 255.0 + ab / 255.0 * (1 - a / 255.0);
            ASSERT_NEAR(result[4 * i + 3], ar * 255.0, 0.5 + 1e-9) << "pixel " << i;
        }
    }
}

}  // namespace
