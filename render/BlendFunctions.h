// The blend functions B(Cb, Cs) on samples in [0, 1] (Cb the backdrop, Cs the
// source), written from the modes' definitions; the compositor's kernels
// inline them, one instantiation per mode. Channel functions serve the
// separable modes; the whole-colour functions (on red, green, blue) serve hue,
// saturation, colour, luminosity and darker and lighter colour, with the
// luminosity Lum = 0.3 R + 0.59 G + 0.11 B and ClipColor, SetLum, SetSat as
// the compositing of the web's style sheets defines them.
#pragma once

#include <algorithm>
#include <cmath>

#include "render/BlendMode.h"

namespace blend {

inline float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Hard mix thresholds Cb + Cs at 1. The sum of two samples that meet 1 exactly
// (128 + 127 at 8 bits) may come out a float step short of 1; no sum of two
// 16-bit samples below 1 comes within 2^-20 of it.
inline constexpr float kHardMixSlack = 1.0f / (1 << 20);

inline float ColourBurn(float b, float s) {
    if (b >= 1.0f) return 1.0f;
    if (s <= 0.0f) return 0.0f;
    return 1.0f - std::min(1.0f, (1.0f - b) / s);
}

inline float ColourDodge(float b, float s) {
    if (b <= 0.0f) return 0.0f;
    if (s >= 1.0f) return 1.0f;
    return std::min(1.0f, b / (1.0f - s));
}

inline float Multiply(float b, float s) { return b * s; }
inline float Screen(float b, float s) { return b + s - b * s; }
inline float HardLight(float b, float s) { return s <= 0.5f ? Multiply(b, 2.0f * s) : Screen(b, 2.0f * s - 1.0f); }

// Photoshop's soft light: the square root over the whole upper half (the web's
// compositing uses a cubic for dark backdrops there instead).
inline float SoftLight(float b, float s) {
    if (s <= 0.5f) return b - (1.0f - 2.0f * s) * b * (1.0f - b);
    return b + (2.0f * s - 1.0f) * (std::sqrt(b) - b);
}

inline float VividLight(float b, float s) {
    return s <= 0.5f ? ColourBurn(b, 2.0f * s) : ColourDodge(b, 2.0f * s - 1.0f);
}

inline float PinLight(float b, float s) {
    return s <= 0.5f ? std::min(b, 2.0f * s) : std::max(b, 2.0f * s - 1.0f);
}

// Division by a black source saturates to white.
inline float Divide(float b, float s) { return s <= 0.0f ? 1.0f : std::min(1.0f, b / s); }

template <BlendMode M>
inline float Channel(float b, float s) {
    using enum BlendMode;
    if constexpr (M == Normal || M == Dissolve) return s;
    else if constexpr (M == Darken) return std::min(b, s);
    else if constexpr (M == Multiply) return blend::Multiply(b, s);
    else if constexpr (M == ColourBurn) return blend::ColourBurn(b, s);
    else if constexpr (M == LinearBurn) return std::max(0.0f, b + s - 1.0f);
    else if constexpr (M == Lighten) return std::max(b, s);
    else if constexpr (M == Screen) return blend::Screen(b, s);
    else if constexpr (M == ColourDodge) return blend::ColourDodge(b, s);
    else if constexpr (M == LinearDodge) return std::min(1.0f, b + s);
    else if constexpr (M == Overlay) return blend::HardLight(s, b);
    else if constexpr (M == SoftLight) return blend::SoftLight(b, s);
    else if constexpr (M == HardLight) return blend::HardLight(b, s);
    else if constexpr (M == VividLight) return blend::VividLight(b, s);
    else if constexpr (M == LinearLight) return Clamp01(b + 2.0f * s - 1.0f);
    else if constexpr (M == PinLight) return blend::PinLight(b, s);
    else if constexpr (M == HardMix) return b + s >= 1.0f - kHardMixSlack ? 1.0f : 0.0f;
    else if constexpr (M == Difference) return std::fabs(b - s);
    else if constexpr (M == Exclusion) return b + s - 2.0f * b * s;
    else if constexpr (M == Subtract) return std::max(0.0f, b - s);
    else if constexpr (M == Divide) return blend::Divide(b, s);
    else static_assert(M == Normal, "not a separable mode");
}

// The colour that leaves a backdrop as it is, for the modes whose fill acts
// before the blend: the source is moved towards it by the fill.
template <BlendMode M>
constexpr float NeutralSource() {
    using enum BlendMode;
    if constexpr (M == ColourBurn || M == LinearBurn) return 1.0f;
    else if constexpr (M == VividLight || M == LinearLight) return 0.5f;
    else return 0.0f;  // colour dodge, linear dodge, difference
}

// B with the fill acting before the blend (FillActsBeforeBlend modes). Hard
// mix has no neutral source: its fill narrows the threshold into a ramp,
// (Cb − f (1 − Cs)) / (1 − f), which is the backdrop at f = 0 and tends to
// the threshold as f reaches 1.
template <BlendMode M>
inline float ChannelWithFill(float b, float s, float fill) {
    if constexpr (M == BlendMode::HardMix) {
        if (fill >= 1.0f) return Channel<M>(b, s);
        return Clamp01((b - fill * (1.0f - s)) / (1.0f - fill));
    } else {
        constexpr float neutral = NeutralSource<M>();
        return Channel<M>(b, neutral + fill * (s - neutral));
    }
}

// Whole colours: red, green, blue (or the inverted inks), by value, so that
// they stay in registers (arrays filled sample by sample and read back as
// vectors stall the kernels).
struct Rgb {
    float r, g, b;
};

inline float Lum(Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
inline float Lowest(Rgb c) { return std::min(c.r, std::min(c.g, c.b)); }
inline float Highest(Rgb c) { return std::max(c.r, std::max(c.g, c.b)); }
inline float Sat(Rgb c) { return Highest(c) - Lowest(c); }

// Each component moved from l by the factor k: l + (c − l) k.
inline Rgb Around(Rgb c, float l, float k) { return {l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k}; }

inline Rgb ClipColour(Rgb c) {
    const float l = Lum(c);
    const float low = Lowest(c);
    const float high = Highest(c);
    if (low < 0.0f && l > low) c = Around(c, l, l / (l - low));
    if (high > 1.0f && high > l) c = Around(c, l, (1.0f - l) / (high - l));
    return c;
}

inline Rgb SetLum(Rgb c, float l) {
    const float d = l - Lum(c);
    return ClipColour({c.r + d, c.g + d, c.b + d});
}

// The largest component becomes s, the smallest 0, the middle one in
// proportion (each component's distance from the smallest, rescaled): the
// same as sorting the three, without the data-dependent branches.
inline Rgb SetSat(Rgb c, float s) {
    const float low = Lowest(c);
    const float high = Highest(c);
    const float scale = high > low ? s / (high - low) : 0.0f;
    return {(c.r - low) * scale, (c.g - low) * scale, (c.b - low) * scale};
}

template <BlendMode M>
inline Rgb WholeColour(Rgb b, Rgb s) {
    using enum BlendMode;
    if constexpr (M == DarkerColour) return Lum(s) < Lum(b) ? s : b;
    else if constexpr (M == LighterColour) return Lum(s) > Lum(b) ? s : b;
    else if constexpr (M == Hue) return SetLum(SetSat(s, Sat(b)), Lum(b));
    else if constexpr (M == Saturation) return SetLum(SetSat(b, Sat(s)), Lum(b));
    else if constexpr (M == Colour) return SetLum(s, Lum(b));
    else return SetLum(b, Lum(s));  // luminosity
}

}  // namespace blend
