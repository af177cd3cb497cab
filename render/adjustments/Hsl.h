// Hue, saturation and lightness of an RGB colour (the double hexcone: hue in
// degrees 0..360, lightness (max + min) / 2), and back: the space in which
// hue/saturation and colour balance's luminosity are defined.
#pragma once

#include <algorithm>
#include <cmath>

struct Hsl {
    double h = 0, s = 0, l = 0;
};

inline Hsl ToHsl(const double* rgb) {
    const double high = std::max({rgb[0], rgb[1], rgb[2]});
    const double low = std::min({rgb[0], rgb[1], rgb[2]});
    Hsl hsl;
    hsl.l = (high + low) / 2.0;
    const double chroma = high - low;
    if (chroma <= 0.0) return hsl;
    hsl.s = hsl.l <= 0.5 ? chroma / (high + low) : chroma / (2.0 - high - low);
    if (high == rgb[0]) hsl.h = 60.0 * std::fmod((rgb[1] - rgb[2]) / chroma + 6.0, 6.0);
    else if (high == rgb[1]) hsl.h = 60.0 * ((rgb[2] - rgb[0]) / chroma + 2.0);
    else hsl.h = 60.0 * ((rgb[0] - rgb[1]) / chroma + 4.0);
    return hsl;
}

inline void FromHsl(Hsl hsl, double* rgb) {
    const double h = std::fmod(std::fmod(hsl.h, 360.0) + 360.0, 360.0);
    const double chroma = (1.0 - std::fabs(2.0 * hsl.l - 1.0)) * hsl.s;
    const double x = chroma * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0));
    const double m = hsl.l - chroma / 2.0;
    double r = 0, g = 0, b = 0;
    if (h < 60) r = chroma, g = x;
    else if (h < 120) r = x, g = chroma;
    else if (h < 180) g = chroma, b = x;
    else if (h < 240) g = x, b = chroma;
    else if (h < 300) r = x, b = chroma;
    else r = chroma, b = x;
    rgb[0] = r + m;
    rgb[1] = g + m;
    rgb[2] = b + m;
}
