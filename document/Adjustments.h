// The settings of an adjustment layer, as its additional-information block
// stores them: one struct per kind, every value as the file writes it (the
// kernels in render/adjustments/ turn them into colour functions). Sizes are
// fixed: what a block holds beyond a struct's capacity fails the parse rather
// than being cut, so that no adjustment is drawn with part of its settings.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

// Per-channel records kept: the composite's, then one per colour channel of
// the deepest colour mode drawn (CMYK's four).
inline constexpr int kAdjustedRecords = 5;

// levl: per record the input range, the output range and the gamma (x 100).
struct LevelsRecord {
    std::uint16_t inputFloor = 0;
    std::uint16_t inputCeiling = 255;
    std::uint16_t outputFloor = 0;
    std::uint16_t outputCeiling = 255;
    std::uint16_t gamma100 = 100;
};
struct LevelsAdjustment {
    LevelsRecord records[kAdjustedRecords]{};  // composite, then channel 0, 1, ...
};

// curv: per channel either points (input, output on 0..255, increasing
// inputs) or a map of 256 outputs.
inline constexpr int kMostCurvePoints = 19;
struct CurvePoint {
    std::uint8_t input = 0;
    std::uint8_t output = 0;
};
struct Curve {
    bool present = false;
    bool isMap = false;
    std::uint8_t pointCount = 0;
    CurvePoint points[kMostCurvePoints]{};
    std::uint8_t map[256]{};
};
struct CurvesAdjustment {
    Curve curves[kAdjustedRecords]{};  // composite, then channel 0, 1, ...
};

// hue2: master settings, colourise settings and six hue ranges (reds,
// yellows, greens, cyans, blues, magentas), each with its ramps in degrees.
struct HueSettings {
    std::int16_t hue = 0;         // -180..180 (colourise: 0..360)
    std::int16_t saturation = 0;  // -100..100 (colourise: 0..100)
    std::int16_t lightness = 0;   // -100..100
};
struct HueRange {
    std::int16_t beginRamp = 0, beginSustain = 0, endSustain = 0, endRamp = 0;
    HueSettings settings;
};
struct HueSaturationAdjustment {
    bool colorize = false;
    HueSettings colorization;
    HueSettings master;
    HueRange ranges[6]{};
};

// brit: the legacy values. A layer that also holds the newer settings (a
// 'CgEd' descriptor) takes its values and whether they are legacy from there.
struct BrightnessContrastAdjustment {
    std::int16_t brightness = 0;  // -100..100
    std::int16_t contrast = 0;    // -100..100
    std::int16_t mean = 127;
    bool labOnly = false;
    bool legacy = true;  // false: Photoshop's current algorithm
};

// blnc: cyan-red, magenta-green, yellow-blue (-100..100) for shadows,
// midtones and highlights.
struct ColourBalanceAdjustment {
    std::int16_t shift[3][3]{};  // [tone][axis]
    bool preserveLuminosity = false;
};

// mixr: per output channel the weights of up to four source channels and a
// constant, in percent.
struct ChannelMixerAdjustment {
    bool monochrome = false;
    std::uint8_t outputCount = 0;
    std::int16_t weights[4][5]{};  // [output][source 0..3, constant]
};

// selc: cyan, magenta, yellow, black (-100..100) for reds, yellows, greens,
// cyans, blues, magentas, whites, neutrals, blacks.
struct SelectiveColourAdjustment {
    bool absolute = false;
    std::int16_t inks[9][4]{};
};

// phfl: the filter's colour, density (percent) and whether luminosity is
// preserved. Version 2 stores a colour record (space, four 16-bit values:
// Lab as L x 100 and signed a, b x 100; RGB as 16-bit samples), version 3
// a Lab colour as three 32-bit values x 100.
inline constexpr std::uint16_t kColourSpaceRgb = 0;
inline constexpr std::uint16_t kColourSpaceLab = 7;
struct PhotoFilterAdjustment {
    std::uint16_t colourSpace = kColourSpaceLab;
    double colour[3]{};  // Lab: L 0..100, a, b; RGB: 0..1
    std::uint32_t density = 0;
    bool preserveLuminosity = false;
};

// expA: exposure (stops), offset and gamma, as floats.
struct ExposureAdjustment {
    float exposure = 0;
    float offset = 0;
    float gamma = 1;
};

// grdm: colour stops (location 0..4096, midpoint 0..100, RGB 16-bit), in order
// of location.
inline constexpr int kMostGradientStops = 64;
struct GradientStop {
    std::uint32_t location = 0;
    std::uint32_t midpoint = 50;
    std::uint16_t colourSpace = 0;  // 0 RGB; others are not drawn
    std::uint16_t components[4]{};
};
struct GradientMapAdjustment {
    bool reverse = false;
    bool dither = false;
    std::uint16_t stopCount = 0;
    GradientStop stops[kMostGradientStops]{};
    std::uint16_t smoothness = 0;  // 0..4096
};

struct InvertAdjustment {};
struct PosterizeAdjustment {
    std::uint16_t levels = 2;  // 2..255
};
struct ThresholdAdjustment {
    std::uint16_t level = 128;  // 1..255
};

// vibA (a descriptor): vibrance and saturation, -100..100.
struct VibranceAdjustment {
    std::int16_t vibrance = 0;
    std::int16_t saturation = 0;
};

// blwh (a descriptor): the gray each hue gives, in percent (reds, yellows,
// greens, cyans, blues, magentas), and the tint's colour where it is used.
struct BlackAndWhiteAdjustment {
    std::int16_t weights[6] = {40, 60, 40, 60, 20, 80};
    bool useTint = false;
    double tint[3] = {1, 1, 1};  // RGB, 0..1
};

// clrL (a version, then a descriptor): a 3D lookup table loaded from the
// lookup file the descriptor embeds. Each axis holds `size` points spread
// evenly over the domain; `table` holds size³ RGB triplets (fractions), red
// varying fastest, then green, then blue. A lookup that loaded nothing (size
// 0) leaves colours as they are, unless the lookup is in a form not read
// (`unread`: another file format, an order other than the file's own), which
// is reported rather than drawn.
inline constexpr int kMostLookupPoints = 65;
struct ColourLookupAdjustment {
    bool unread = false;
    int size = 0;
    float domainLow[3] = {0, 0, 0};
    float domainHigh[3] = {1, 1, 1};
    std::vector<float> table;
};

using Adjustment =
    std::variant<std::monostate, LevelsAdjustment, CurvesAdjustment, HueSaturationAdjustment,
                 BrightnessContrastAdjustment, ColourBalanceAdjustment, ChannelMixerAdjustment,
                 SelectiveColourAdjustment, PhotoFilterAdjustment, ExposureAdjustment, GradientMapAdjustment,
                 InvertAdjustment, PosterizeAdjustment, ThresholdAdjustment, VibranceAdjustment,
                 BlackAndWhiteAdjustment, ColourLookupAdjustment>;

// Whether an additional-information key names an adjustment layer's settings.
bool IsAdjustmentKey(std::string_view key);
