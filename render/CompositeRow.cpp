#include "render/CompositeRow.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>
#include <type_traits>
#include <utility>

#include "render/BlendFunctions.h"
#include "render/NormalOverOpaque.h"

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
    // ...at run time too: under excess precision (the x87 unit) the product
    // stays a little off 1 and the modes' edge cases are missed.
    static_assert(FLT_EVAL_METHOD == 0, "floats must be evaluated as floats (SSE, not x87)");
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
float SeparableChannel(float b, float s, const Weights& weights) {
    if constexpr (FillActsBeforeBlend(M)) {
        if (weights.fillBeforeBlend) return blend::ChannelWithFill<M>(b, s, weights.fill);
    }
    return blend::Channel<M>(b, s);
}

// B of a gray: no hue or saturation to take or give (see CompositeRow.h).
template <BlendMode M>
float GrayWholeColour(float b, float s) {
    using enum BlendMode;
    if constexpr (M == DarkerColour) return std::min(b, s);
    else if constexpr (M == LighterColour) return std::max(b, s);
    else return M == Luminosity ? s : b;
}

// Lum of CMYK as stored (inverted inks): each inverted ink darkened by black.
float InkLum(blend::Rgb inks, float black) { return blend::Lum({inks.r * black, inks.g * black, inks.b * black}); }

// A colour and, in CMYK, its black. Whole colours are built in registers from
// the samples: arrays filled sample by sample and read back as vectors stall.
struct WholePixel {
    blend::Rgb rgb;
    float black;
};

template <BlendMode M, ColourSpace S>
WholePixel WholeColour(const WholePixel& b, const WholePixel& s) {
    using enum BlendMode;
    if constexpr (M == DarkerColour || M == LighterColour) {
        const float ls = S == ColourSpace::Rgb ? blend::Lum(s.rgb) : InkLum(s.rgb, s.black);
        const float lb = S == ColourSpace::Rgb ? blend::Lum(b.rgb) : InkLum(b.rgb, b.black);
        return (M == DarkerColour ? ls < lb : ls > lb) ? s : b;
    } else {
        return {blend::WholeColour<M>(b.rgb, s.rgb), M == Luminosity ? s.black : b.black};
    }
}

template <typename Sample, BlendMode M, ColourSpace S>
void CompositePixels(const Weights& weights, RowOrigin origin, const Sample* source, const Sample* mask,
                     Sample* backdrop, std::size_t pixels) {
    constexpr int kColours = ColourChannelsOf(S);
    constexpr int kStride = kColours + 1;
    // Locals, not loads through the reference: 8-bit stores may alias anything.
    const Weights w = weights;
    // Normal at full opacity and fill: an opaque source pixel replaces the
    // backdrop's exactly, and a clear one leaves it; runs of them, the bulk
    // of most layers, are copied or passed over without arithmetic.
    constexpr bool kIntegerSamples = !std::is_same_v<Sample, float>;
    const bool plainNormal = M == BlendMode::Normal && kIntegerSamples && w.coverage == 1.0f;
    constexpr Sample kOpaque = static_cast<Sample>(std::is_same_v<Sample, std::uint8_t>    ? 255
                                                   : std::is_same_v<Sample, std::uint16_t> ? 65535
                                                                                           : 1);
    for (std::size_t i = 0; i < pixels; ++i) {
        const Sample* src = source + i * kStride;
        Sample* dst = backdrop + i * kStride;
        if (plainNormal) {
            const Sample alpha = src[kColours];
            const Sample covered = mask != nullptr ? mask[i] : kOpaque;
            if (alpha == 0 || covered == 0) {
                while (i + 1 < pixels && source[(i + 1) * kStride + kColours] == 0) ++i;
                continue;
            }
            if (alpha == kOpaque && covered == kOpaque) {
                std::size_t run = 1;
                while (i + run < pixels && source[(i + run) * kStride + kColours] == kOpaque &&
                       (mask == nullptr || mask[i + run] == kOpaque))
                    ++run;
                std::memcpy(dst, src, run * kStride * sizeof(Sample));
                i += run - 1;
                continue;
            }
            if constexpr (std::is_same_v<Sample, std::uint8_t>) {
                // Over an opaque backdrop: (a s + (255 - a) b) / 255, whose
                // exact value never lies half-way between levels, so that
                // rounding it in integers gives what the float path gives.
                if (dst[kColours] == kOpaque) {
                    const unsigned a = covered == kOpaque ? alpha : (unsigned(alpha) * covered + 127u) / 255u;
                    if (covered == kOpaque || a * 255u == unsigned(alpha) * covered) {
                        for (int c = 0; c < kColours; ++c)
                            dst[c] = static_cast<Sample>((a * src[c] + (255u - a) * dst[c] + 127u) / 255u);
                        continue;
                    }
                }
            }
        }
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
        const float overBackdrop = as * ab;
        const float backdropLeft = (1.0f - as) * ab;
        const float toResult = ar == 1.0f ? 1.0f : 1.0f / ar;
        const auto result = [&](float b, float s, float blended) {
            return Unit<Sample>::Out((overClear * s + overBackdrop * blended + backdropLeft * b) * toResult);
        };
        if constexpr (IsSeparable(M)) {
            // Channel by channel straight from the samples: staging them in
            // arrays costs stalls where a vector load meets scalar stores.
            for (int c = 0; c < kColours; ++c) {
                const float b = Unit<Sample>::In(dst[c]);
                const float s = Unit<Sample>::In(src[c]);
                dst[c] = result(b, s, SeparableChannel<M>(b, s, w));
            }
        } else if constexpr (S == ColourSpace::Gray) {
            const float b = Unit<Sample>::In(dst[0]);
            const float s = Unit<Sample>::In(src[0]);
            dst[0] = result(b, s, GrayWholeColour<M>(b, s));
        } else {
            const auto pixelOf = [](const Sample* p) {
                const blend::Rgb rgb{Unit<Sample>::In(p[0]), Unit<Sample>::In(p[1]), Unit<Sample>::In(p[2])};
                return WholePixel{rgb, S == ColourSpace::Cmyk ? Unit<Sample>::In(p[kColours - 1]) : 0.0f};
            };
            const WholePixel b = pixelOf(dst);
            const WholePixel s = pixelOf(src);
            const WholePixel out = WholeColour<M, S>(b, s);
            dst[0] = result(b.rgb.r, s.rgb.r, out.rgb.r);
            dst[1] = result(b.rgb.g, s.rgb.g, out.rgb.g);
            dst[2] = result(b.rgb.b, s.rgb.b, out.rgb.b);
            if constexpr (S == ColourSpace::Cmyk) dst[3] = result(b.black, s.black, out.black);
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
    const Weights weights = WeightsOf(blend);
    const PixelsFunction<Sample> kernel = KernelFor<Sample>(space, blend.mode);
    if constexpr (std::is_same_v<Sample, std::uint8_t>) {
        const bool plainNormal = blend.mode == BlendMode::Normal && weights.coverage == 1.0f && mask == nullptr;
        if (space == ColourSpace::Rgb && plainNormal) {
            // Opaque backdrop four pixels at a time; the kernel takes each group that is not.
            for (std::size_t i = 0; i < pixels;) {
                i += NormalOverOpaqueRgba8(source + 4 * i, backdrop + 4 * i, pixels - i);
                const std::size_t group = std::min<std::size_t>(4, pixels - i);
                if (group == 0) break;
                kernel(weights, RowOrigin{origin.x + static_cast<std::int32_t>(i), origin.y}, source + 4 * i, nullptr,
                       backdrop + 4 * i, group);
                i += group;
            }
            return;
        }
    }
    kernel(weights, origin, source, mask, backdrop, pixels);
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
