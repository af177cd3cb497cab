#include "render/CompositeRow.h"

#include <algorithm>
#include <array>
#include <utility>

#include "render/BlendFunctions.h"

namespace {

// Samples as fractions of the depth's maximum and back, rounded to nearest;
// the maximum is exactly 1 (the modes' edge cases compare with it).
template <typename Sample>
struct Unit;

template <>
struct Unit<std::uint8_t> {
    static float In(std::uint8_t v) { return kTable[v]; }
    static std::uint8_t Out(float u) { return static_cast<std::uint8_t>(blend::Clamp01(u) * 255.0f + 0.5f); }
    static constexpr std::array<float, 256> kTable = [] {
        std::array<float, 256> table{};
        for (int v = 0; v < 256; ++v) table[v] = static_cast<float>(v) / 255.0f;
        return table;
    }();
};

template <>
struct Unit<std::uint16_t> {
    static float In(std::uint16_t v) { return static_cast<float>(v) * kStep; }
    static std::uint16_t Out(float u) { return static_cast<std::uint16_t>(blend::Clamp01(u) * 65535.0f + 0.5f); }
    static constexpr float kStep = 1.0f / 65535.0f;
    static_assert(65535.0f * kStep == 1.0f, "the maximum must come out exactly 1");
};

template <>
struct Unit<float> {
    static float In(float v) { return v; }
    static float Out(float u) { return u; }
};

// What a row's pixels share, worked out once.
struct Weights {
    float coverage;      // opacity, and the fill where it acts after the blend
    float fillOverClear; // the fill where it acts before the blend (over no backdrop), else 1
    float fill;
    bool fillBeforeBlend;
    std::uint32_t seed;
};

Weights WeightsOf(const LayerBlend& blend) {
    const float opacity = blend::Clamp01(blend.opacity);
    const float fill = blend::Clamp01(blend.fill);
    const bool before = blend.fillRule == FillRule::AsPhotoshop && FillActsBeforeBlend(blend.mode);
    return {before ? opacity : opacity * fill, before ? fill : 1.0f, fill, before, blend.dissolveSeed};
}

template <BlendMode M>
void SeparableColour(int channels, const float* b, const float* s, const Weights& weights, float* out) {
    for (int i = 0; i < channels; ++i) {
        if constexpr (FillActsBeforeBlend(M)) {
            out[i] = weights.fillBeforeBlend ? blend::ChannelWithFill<M>(b[i], s[i], weights.fill)
                                             : blend::Channel<M>(b[i], s[i]);
        } else {
            out[i] = blend::Channel<M>(b[i], s[i]);
        }
    }
}

// Lum of CMYK as stored (inverted inks): each inverted ink darkened by black.
float InkLum(const float* c) {
    const float onPaper[3] = {c[0] * c[3], c[1] * c[3], c[2] * c[3]};
    return blend::Lum(onPaper);
}

// B of the whole colour into out, or the one of the two colours it chooses
// (darker and lighter colour pick a pixel whole, without copying it).
template <BlendMode M, ColourSpace S>
const float* WholeColour(const float* b, const float* s, float* out) {
    using enum BlendMode;
    constexpr bool chooses = M == DarkerColour || M == LighterColour;
    if constexpr (S == ColourSpace::Gray) {
        if constexpr (M == DarkerColour) return s[0] < b[0] ? s : b;
        else if constexpr (M == LighterColour) return s[0] > b[0] ? s : b;
        else return M == Luminosity ? s : b;
    } else if constexpr (chooses) {
        const float ls = S == ColourSpace::Rgb ? blend::Lum(s) : InkLum(s);
        const float lb = S == ColourSpace::Rgb ? blend::Lum(b) : InkLum(b);
        return (M == DarkerColour ? ls < lb : ls > lb) ? s : b;
    } else {
        blend::WholeColour<M>(b, s, out);
        if constexpr (S == ColourSpace::Cmyk) out[3] = M == Luminosity ? s[3] : b[3];
        return out;
    }
}

template <typename Sample, BlendMode M, ColourSpace S>
void CompositePixels(const Weights& weights, RowOrigin origin, const Sample* source, const Sample* mask,
                     Sample* backdrop, std::size_t pixels) {
    constexpr int kColours = ColourChannelsOf(S);
    constexpr int kStride = kColours + 1;
    // Locals, not loads through the reference: 8-bit stores may alias anything.
    const Weights w = weights;
    for (std::size_t i = 0; i < pixels; ++i) {
        const Sample* src = source + i * kStride;
        Sample* dst = backdrop + i * kStride;
        float as = std::min(1.0f, Unit<Sample>::In(src[kColours]) * w.coverage);
        if (mask != nullptr) as *= Unit<Sample>::In(mask[i]);
        if constexpr (M == BlendMode::Dissolve) {
            const auto x = static_cast<std::int32_t>(origin.x + static_cast<std::int64_t>(i));
            as = DissolveThreshold(x, origin.y, w.seed) < as ? 1.0f : 0.0f;
        }
        if (!(as > 0.0f)) continue;
        const float ab = Unit<Sample>::In(dst[kColours]);
        const float overClear = as * w.fillOverClear * (1.0f - ab);
        const float ar = overClear + ab;
        if (!(ar > 0.0f)) continue;
        float cb[kColours], cs[kColours], out[kColours];
        for (int c = 0; c < kColours; ++c) {
            cb[c] = Unit<Sample>::In(dst[c]);
            cs[c] = Unit<Sample>::In(src[c]);
        }
        const float* blended = out;
        if constexpr (M == BlendMode::Normal || M == BlendMode::Dissolve) blended = cs;
        else if constexpr (IsSeparable(M)) SeparableColour<M>(kColours, cb, cs, w, out);
        else blended = WholeColour<M, S>(cb, cs, out);
        const float overBackdrop = as * ab;
        const float backdropLeft = (1.0f - as) * ab;
        const float toResult = ar == 1.0f ? 1.0f : 1.0f / ar;
        for (int c = 0; c < kColours; ++c) {
            dst[c] = Unit<Sample>::Out((overClear * cs[c] + overBackdrop * blended[c] + backdropLeft * cb[c]) * toResult);
        }
        dst[kColours] = Unit<Sample>::Out(ar);
    }
}

template <typename Sample>
using PixelsFunction = void (*)(const Weights&, RowOrigin, const Sample*, const Sample*, Sample*, std::size_t);

template <typename Sample, ColourSpace S, std::size_t... Modes>
constexpr auto ModeTable(std::index_sequence<Modes...>) {
    return std::array<PixelsFunction<Sample>, sizeof...(Modes)>{
        &CompositePixels<Sample, static_cast<BlendMode>(Modes), S>...};
}

template <typename Sample>
PixelsFunction<Sample> KernelFor(ColourSpace space, BlendMode mode) {
    constexpr auto kModes = std::make_index_sequence<kBlendModeCount>();
    static constexpr auto kRgb = ModeTable<Sample, ColourSpace::Rgb>(kModes);
    static constexpr auto kGray = ModeTable<Sample, ColourSpace::Gray>(kModes);
    static constexpr auto kCmyk = ModeTable<Sample, ColourSpace::Cmyk>(kModes);
    const auto index = static_cast<std::size_t>(mode);
    switch (space) {
    case ColourSpace::Gray: return kGray[index];
    case ColourSpace::Cmyk: return kCmyk[index];
    case ColourSpace::Rgb: break;
    }
    return kRgb[index];
}

template <typename Sample>
void Composite(ColourSpace space, const LayerBlend& blend, RowOrigin origin, const Sample* source, const Sample* mask,
               Sample* backdrop, std::size_t pixels) {
    if (static_cast<std::size_t>(blend.mode) >= kBlendModeCount) return;
    KernelFor<Sample>(space, blend.mode)(WeightsOf(blend), origin, source, mask, backdrop, pixels);
}

// A 32-bit integer mix with good avalanche (every input bit reaches every
// output bit), so that neighbouring places give unrelated thresholds.
std::uint32_t Mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

}  // namespace

float DissolveThreshold(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    const std::uint32_t h = Mix(Mix(static_cast<std::uint32_t>(x) ^ Mix(seed)) ^ static_cast<std::uint32_t>(y));
    return static_cast<float>(h >> 8) * (1.0f / (1 << 24));
}

void CompositeRow(ColourSpace space, const LayerBlend& blend, RowOrigin origin, const std::uint8_t* source,
                  const std::uint8_t* mask, std::uint8_t* backdrop, std::size_t pixels) {
    Composite(space, blend, origin, source, mask, backdrop, pixels);
}

void CompositeRow(ColourSpace space, const LayerBlend& blend, RowOrigin origin, const std::uint16_t* source,
                  const std::uint16_t* mask, std::uint16_t* backdrop, std::size_t pixels) {
    Composite(space, blend, origin, source, mask, backdrop, pixels);
}

void CompositeRow(ColourSpace space, const LayerBlend& blend, RowOrigin origin, const float* source, const float* mask,
                  float* backdrop, std::size_t pixels) {
    Composite(space, blend, origin, source, mask, backdrop, pixels);
}
