// The blend modes and source-over compositing written out again in double
// precision, straight from the modes' definitions, for the compositor's
// kernels to be checked against (no code shared with render/ but the mode
// list and the dissolve threshold, whose pattern is the kernels' own).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "render/BlendMode.h"
#include "render/CompositeRow.h"

namespace reference {

struct Pixel {
    std::array<double, 4> colour{};  // the colour channels in use, fractions of the maximum
    double alpha = 1.0;
};

inline double Clamp(double v) { return std::min(1.0, std::max(0.0, v)); }

inline double Burn(double b, double s) {
    if (b == 1.0) return 1.0;
    if (s == 0.0) return 0.0;
    return Clamp(1.0 - (1.0 - b) / s);
}
inline double Dodge(double b, double s) {
    if (b == 0.0) return 0.0;
    if (s == 1.0) return 1.0;
    return Clamp(b / (1.0 - s));
}

inline double Channel(BlendMode mode, double b, double s) {
    switch (mode) {
    case BlendMode::Normal:
    case BlendMode::Dissolve: return s;
    case BlendMode::Darken: return std::min(b, s);
    case BlendMode::Multiply: return b * s;
    case BlendMode::ColourBurn: return Burn(b, s);
    case BlendMode::LinearBurn: return Clamp(b + s - 1.0);
    case BlendMode::Lighten: return std::max(b, s);
    case BlendMode::Screen: return 1.0 - (1.0 - b) * (1.0 - s);
    case BlendMode::ColourDodge: return Dodge(b, s);
    case BlendMode::LinearDodge: return Clamp(b + s);
    case BlendMode::Overlay: return b < 0.5 ? 2.0 * b * s : 1.0 - 2.0 * (1.0 - b) * (1.0 - s);
    case BlendMode::SoftLight:
        return s < 0.5 ? 2.0 * b * s + b * b * (1.0 - 2.0 * s) : 2.0 * b * (1.0 - s) + std::sqrt(b) * (2.0 * s - 1.0);
    case BlendMode::HardLight: return s < 0.5 ? 2.0 * b * s : 1.0 - 2.0 * (1.0 - b) * (1.0 - s);
    case BlendMode::VividLight: return s < 0.5 ? Burn(b, 2.0 * s) : Dodge(b, 2.0 * s - 1.0);
    case BlendMode::LinearLight: return Clamp(b + 2.0 * s - 1.0);
    case BlendMode::PinLight: return s < 0.5 ? std::min(b, 2.0 * s) : std::max(b, 2.0 * s - 1.0);
    case BlendMode::HardMix: return b + s >= 1.0 - 1e-9 ? 1.0 : 0.0;
    case BlendMode::Difference: return std::abs(b - s);
    case BlendMode::Exclusion: return b + s - 2.0 * b * s;
    case BlendMode::Subtract: return Clamp(b - s);
    case BlendMode::Divide: return s == 0.0 ? 1.0 : Clamp(b / s);
    default: return s;
    }
}

// Fill acting before the blend: the source moved towards the colour that
// leaves the backdrop alone; hard mix's threshold widened into a ramp.
inline double ChannelWithFill(BlendMode mode, double b, double s, double f) {
    switch (mode) {
    case BlendMode::ColourBurn:
    case BlendMode::LinearBurn: return Channel(mode, b, 1.0 - f * (1.0 - s));
    case BlendMode::VividLight:
    case BlendMode::LinearLight: return Channel(mode, b, 0.5 + f * (s - 0.5));
    case BlendMode::HardMix: return f == 1.0 ? Channel(mode, b, s) : Clamp((b - f * (1.0 - s)) / (1.0 - f));
    default: return Channel(mode, b, f * s);
    }
}

using Rgb = std::array<double, 3>;

inline double Lum(const Rgb& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
inline double Sat(const Rgb& c) { return *std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end()); }

inline Rgb ClipColour(Rgb c) {
    const double l = Lum(c);
    const double n = *std::min_element(c.begin(), c.end());
    const double x = *std::max_element(c.begin(), c.end());
    if (n < 0.0) {
        for (double& v : c) v = l + (v - l) * l / (l - n);
    }
    if (x > 1.0) {
        for (double& v : c) v = l + (v - l) * (1.0 - l) / (x - l);
    }
    return c;
}

inline Rgb SetLum(Rgb c, double l) {
    const double d = l - Lum(c);
    for (double& v : c) v += d;
    return ClipColour(c);
}

inline Rgb SetSat(const Rgb& c, double s) {
    const double x = *std::max_element(c.begin(), c.end());
    const double n = *std::min_element(c.begin(), c.end());
    Rgb out{};
    if (x == n) return out;
    // The largest becomes s, the smallest 0, the middle one in proportion; on
    // ties the first of the largest takes s.
    const auto high = std::max_element(c.begin(), c.end()) - c.begin();
    for (int i = 0; i < 3; ++i) out[i] = (c[i] - n) * s / (x - n);
    out[high] = s;
    return out;
}

inline Rgb WholeRgb(BlendMode mode, const Rgb& b, const Rgb& s) {
    switch (mode) {
    case BlendMode::DarkerColour: return Lum(s) < Lum(b) ? s : b;
    case BlendMode::LighterColour: return Lum(s) > Lum(b) ? s : b;
    case BlendMode::Hue: return SetLum(SetSat(s, Sat(b)), Lum(b));
    case BlendMode::Saturation: return SetLum(SetSat(b, Sat(s)), Lum(b));
    case BlendMode::Colour: return SetLum(s, Lum(b));
    default: return SetLum(b, Lum(s));  // luminosity
    }
}

// B(Cb, Cs) of whole pixels in a colour space, by the rules the kernels
// document for gray and CMYK.
inline std::array<double, 4> Blended(ColourSpace space, BlendMode mode, const Pixel& b, const Pixel& s, bool fillBefore,
                                     double fill) {
    const int channels = ColourChannelsOf(space);
    std::array<double, 4> out{};
    if (IsSeparable(mode)) {
        for (int i = 0; i < channels; ++i) {
            out[i] = fillBefore ? ChannelWithFill(mode, b.colour[i], s.colour[i], fill)
                                : Channel(mode, b.colour[i], s.colour[i]);
        }
        return out;
    }
    if (space == ColourSpace::Gray) {
        if (mode == BlendMode::DarkerColour) out[0] = std::min(b.colour[0], s.colour[0]);
        else if (mode == BlendMode::LighterColour) out[0] = std::max(b.colour[0], s.colour[0]);
        else out[0] = mode == BlendMode::Luminosity ? s.colour[0] : b.colour[0];
        return out;
    }
    const Rgb bc{b.colour[0], b.colour[1], b.colour[2]};
    const Rgb sc{s.colour[0], s.colour[1], s.colour[2]};
    if (space == ColourSpace::Cmyk && (mode == BlendMode::DarkerColour || mode == BlendMode::LighterColour)) {
        const auto paper = [](const Pixel& p) {
            return Lum({p.colour[0] * p.colour[3], p.colour[1] * p.colour[3], p.colour[2] * p.colour[3]});
        };
        const bool source = mode == BlendMode::DarkerColour ? paper(s) < paper(b) : paper(s) > paper(b);
        return source ? s.colour : b.colour;
    }
    const Rgb rgb = WholeRgb(mode, bc, sc);
    std::copy(rgb.begin(), rgb.end(), out.begin());
    if (space == ColourSpace::Cmyk) out[3] = mode == BlendMode::Luminosity ? s.colour[3] : b.colour[3];
    return out;
}

// The source composited over the backdrop: the layer's coverage is the
// source's alpha, opacity, mask and (when it does not act before the blend)
// fill; where it acts before, the fill also fades the source over no backdrop.
inline Pixel Composite(ColourSpace space, const LayerBlend& blend, const Pixel& backdrop, const Pixel& source,
                       double mask, double dissolveThreshold) {
    const bool fillBefore = blend.fillRule == FillRule::AsPhotoshop && FillActsBeforeBlend(blend.mode);
    const double fill = blend.fill;
    double as = source.alpha * blend.opacity * mask * (fillBefore ? 1.0 : fill);
    if (blend.mode == BlendMode::Dissolve) as = dissolveThreshold < as ? 1.0 : 0.0;
    const double ab = backdrop.alpha;
    const double clear = as * (fillBefore ? fill : 1.0) * (1.0 - ab);
    const double ar = clear + ab;
    if (as == 0.0 || ar == 0.0) return backdrop;
    const auto b = Blended(space, blend.mode, backdrop, source, fillBefore, fill);
    Pixel out;
    out.alpha = ar;
    for (int i = 0; i < ColourChannelsOf(space); ++i) {
        out.colour[i] = (clear * source.colour[i] + as * ab * b[i] + (1.0 - as) * ab * backdrop.colour[i]) / ar;
    }
    return out;
}

}  // namespace reference
