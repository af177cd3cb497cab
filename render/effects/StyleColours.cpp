#include "render/effects/StyleColours.h"

#include <algorithm>
#include <cmath>

#include "render/adjustments/LightCurve.h"

namespace {

using Rgb = std::array<double, 3>;

// Hue is in degrees and may be negative or above 360, as the double fmod wraps it. Hue -30 becomes
// 330, so h is 5.5, x is half of c, and the last sector gives (c, 0, c/2) before m is added.
Rgb HsbToRgb(double hue, double saturation, double brightness) {
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 60.0;
    const double c = brightness * saturation;
    const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    const double m = brightness - c;
    Rgb rgb{};
    switch (static_cast<int>(h) % 6) {
    case 0: rgb = {c, x, 0}; break;
    case 1: rgb = {x, c, 0}; break;
    case 2: rgb = {0, c, x}; break;
    case 3: rgb = {0, x, c}; break;
    case 4: rgb = {x, 0, c}; break;
    default: rgb = {c, 0, x}; break;
    }
    return {rgb[0] + m, rgb[1] + m, rgb[2] + m};
}

Rgb LabToRgb(double l, double a, double b) {
    const double lab[3] = {l, a, b};
    Rgb rgb{};
    LabToSrgb(lab, rgb.data());
    return rgb;
}

// sRGB to Lab: the inverse of LabToSrgb's matrix (linear sRGB to XYZ, D50).
std::array<double, 3> SrgbToLab(const Rgb& rgb) {
    const double r = SrgbToLinear(rgb[0]), g = SrgbToLinear(rgb[1]), b = SrgbToLinear(rgb[2]);
    const double x = (0.4360747 * r + 0.3850649 * g + 0.1430804 * b) / 0.96422;
    const double y = 0.2225045 * r + 0.7168786 * g + 0.0606169 * b;
    const double z = (0.0139322 * r + 0.0971045 * g + 0.7141733 * b) / 0.82521;
    // The cube root and the straight line meet at t = (6/29)^3, about 0.0089, where both give
    // 6/29. The line keeps the slope finite near black.
    constexpr double kEdge = 6.0 / 29;
    const auto f = [](double t) {
        return t > kEdge * kEdge * kEdge ? std::cbrt(t) : t / (3 * kEdge * kEdge) + 4.0 / 29;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

Rgb ToRgb(const StyleColour& colour) {
    const double* v = colour.values;
    switch (colour.model) {
    case StyleColourModel::kRgb: return {v[0], v[1], v[2]};
    case StyleColourModel::kHsb: return HsbToRgb(v[0], v[1], v[2]);
    case StyleColourModel::kCmyk: return {(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])};
    case StyleColourModel::kGray: return {1 - v[0], 1 - v[0], 1 - v[0]};
    case StyleColourModel::kLab: return LabToRgb(v[0], v[1], v[2]);
    }
    return {0, 0, 0};
}

// Y (D50) of a colour: of L for Lab, else of its RGB (linear values where the
// document describes linear colours).
double Luminance(const StyleColour& colour, bool linearValues) {
    // Lightness alone fixes Y, so a and b are not read: L 50 gives fy 0.569 and Y about 0.184.
    if (colour.model == StyleColourModel::kLab) {
        const double fy = (colour.values[0] + 16) / 116;
        constexpr double kEdge = 6.0 / 29;
        return std::clamp(fy > kEdge ? fy * fy * fy : 3 * kEdge * kEdge * (fy - 4.0 / 29), 0.0, 1.0);
    }
    Rgb rgb = ToRgb(colour);
    if (!linearValues) {
        for (double& c : rgb) c = SrgbToLinear(std::clamp(c, 0.0, 1.0));
    }
    return std::clamp(0.2225045 * rgb[0] + 0.7168786 * rgb[1] + 0.0606169 * rgb[2], 0.0, 1.0);
}

float Sample(double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); }

}  // namespace

// Every depth but 8 takes the 16-bit form. A neutral a of 0 becomes 128/255 at 8 bits and
// 32768/65535 otherwise.
ColourSamples LabSamples(double lightness, double a, double b, int depth) {
    // 8 bits: a and b offset by 128; 16 bits: by 32768, 256 levels a unit.
    const auto opponent = [depth](double v) { return depth == 8 ? (v + 128) / 255 : (v * 256 + 32768) / 65535; };
    return {Sample(lightness / 100), Sample(opponent(a)), Sample(opponent(b)), 0};
}

ColourSamples ToDocumentColour(const StyleColour& colour, const ColourTarget& target) {
    const ColourSpace space = target.space;
    if (target.lab) {
        const double* v = colour.values;
        if (colour.model == StyleColourModel::kLab) return LabSamples(v[0], v[1], v[2], target.depth);
        const std::array<double, 3> lab = SrgbToLab(ToRgb(colour));
        return LabSamples(lab[0], lab[1], lab[2], target.depth);
    }
    if (space == ColourSpace::Cmyk) {
        const double* v = colour.values;
        if (colour.model == StyleColourModel::kCmyk) {
            return {Sample(1 - v[0]), Sample(1 - v[1]), Sample(1 - v[2]), Sample(1 - v[3])};
        }
        const Rgb rgb = ToRgb(colour);
        // The brightest channel sets the black: RGB (0.5, 0.25, 0) gives k 0.5 and inks 0, 0.5 and
        // 1, stored inverted as 1, 0.5, 0 and 0.5.
        const double k = 1 - std::max({rgb[0], rgb[1], rgb[2]});
        // Pure black would make ink() divide by zero, so it becomes black ink alone.
        if (k >= 1) return {1, 1, 1, 0};
        const auto ink = [&](double c) { return (1 - c - k) / (1 - k); };
        return {Sample(1 - ink(rgb[0])), Sample(1 - ink(rgb[1])), Sample(1 - ink(rgb[2])), Sample(1 - k)};
    }
    if (space == ColourSpace::Gray) {
        if (colour.model == StyleColourModel::kGray) return {Sample(1 - colour.values[0]), 0, 0, 0};
        const double y = Luminance(colour, target.depth == 32);
        // Inverts luminance = sample ^ grayGamma: at gamma 2, Y 0.25 is stored as 0.5. A gamma of
        // 0 or less leaves Y as it is.
        return {Sample(target.grayGamma > 0 ? std::pow(y, 1 / target.grayGamma) : y), 0, 0, 0};
    }
    const Rgb rgb = ToRgb(colour);
    return {Sample(rgb[0]), Sample(rgb[1]), Sample(rgb[2]), 0};
}
