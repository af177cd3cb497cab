#include "render/effects/StyleColours.h"

#include <algorithm>
#include <cmath>

namespace {

using Rgb = std::array<double, 3>;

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

double SrgbEncode(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

Rgb LabToRgb(double l, double a, double b) {
    const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    const auto inverse = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
    const double x = 0.95047 * inverse(fx), y = inverse(fy), z = 1.08883 * inverse(fz);
    return {SrgbEncode(3.2406 * x - 1.5372 * y - 0.4986 * z), SrgbEncode(-0.9689 * x + 1.8758 * y + 0.0415 * z),
            SrgbEncode(0.0557 * x - 0.2040 * y + 1.0570 * z)};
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

float Sample(double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); }

}  // namespace

ColourSamples ToDocumentColour(const StyleColour& colour, ColourSpace space) {
    if (space == ColourSpace::Cmyk) {
        const double* v = colour.values;
        if (colour.model == StyleColourModel::kCmyk) {
            return {Sample(1 - v[0]), Sample(1 - v[1]), Sample(1 - v[2]), Sample(1 - v[3])};
        }
        const Rgb rgb = ToRgb(colour);
        const double k = 1 - std::max({rgb[0], rgb[1], rgb[2]});
        if (k >= 1) return {1, 1, 1, 0};
        const auto ink = [&](double c) { return (1 - c - k) / (1 - k); };
        return {Sample(1 - ink(rgb[0])), Sample(1 - ink(rgb[1])), Sample(1 - ink(rgb[2])), Sample(1 - k)};
    }
    if (space == ColourSpace::Gray) {
        if (colour.model == StyleColourModel::kGray) return {Sample(1 - colour.values[0]), 0, 0, 0};
        const Rgb rgb = ToRgb(colour);
        return {Sample(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]), 0, 0, 0};
    }
    const Rgb rgb = ToRgb(colour);
    return {Sample(rgb[0]), Sample(rgb[1]), Sample(rgb[2]), 0};
}
