// The sRGB transfer curve both ways, and Lab (D50) to sRGB: what the kinds
// that work in light (exposure) or take a Lab colour (photo filter) need.
#pragma once

#include <algorithm>
#include <cmath>

inline double SrgbToLinear(double s) {
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

inline double LinearToSrgb(double f) {
    return f <= 0.0031308 ? 12.92 * f : 1.055 * std::pow(f, 1.0 / 2.4) - 0.055;
}

// L 0..100, a, b to sRGB fractions, each clamped: through XYZ (D50) and the
// Bradford-adapted matrix to linear sRGB, as the reader turns Lab documents.
inline void LabToSrgb(const double lab[3], double rgb[3]) {
    const auto g = [](double t) { return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0); };
    const double fy = (lab[0] + 16.0) / 116.0;
    const double x = 0.96422 * g(fy + lab[1] / 500.0);
    const double y = g(fy);
    const double z = 0.82521 * g(fy - lab[2] / 200.0);
    const double linear[3] = {3.1338561 * x - 1.6168667 * y - 0.4906146 * z,
                              -0.9787684 * x + 1.9161415 * y + 0.0334540 * z,
                              0.0719453 * x - 0.2289914 * y + 1.4052427 * z};
    for (int i = 0; i < 3; ++i) rgb[i] = LinearToSrgb(std::clamp(linear[i], 0.0, 1.0));
}
