/*
 * Applies one adjustment, held in a variant, to a row of interleaved pixels in place. The
 * AdjustRow overloads fix the sample type and pass to AdjustRowOf, which asks WhyNotDrawn first
 * and leaves the row alone if a reason comes back. Otherwise KernelOf turns the settings type into
 * a kernel type at compile time, the kernel is built once for the row, and RunPixels feeds it
 * colours as fractions and writes the results back through Store. A new kind of settings needs a
 * KernelOf entry and a NameOf overload, and a Refusal overload where the general rule does not fit
 * it.
 */
#include "render/adjustments/AdjustRow.h"

#include <cmath>
#include <type_traits>

#include "render/adjustments/ColourKernels.h"
#include "render/adjustments/LookupKernel.h"
#include "render/adjustments/ToneKernels.h"

namespace {

// Which kernel draws which settings.
template <class Settings> struct KernelOf { using type = void; };
// Settings with no entry, such as std::monostate, keep void, which AdjustRowOf tests before it
// builds a kernel. A kind left without an entry would still pass Refusal's template in RGB and
// then leave the row unchanged.
template <> struct KernelOf<LevelsAdjustment> { using type = LevelsKernel; };
template <> struct KernelOf<CurvesAdjustment> { using type = CurvesKernel; };
template <> struct KernelOf<InvertAdjustment> { using type = InvertKernel; };
template <> struct KernelOf<PosterizeAdjustment> { using type = PosterizeKernel; };
template <> struct KernelOf<BrightnessContrastAdjustment> { using type = BrightnessContrastKernel; };
template <> struct KernelOf<ExposureAdjustment> { using type = ExposureKernel; };
template <> struct KernelOf<HueSaturationAdjustment> { using type = HueSaturationKernel; };
template <> struct KernelOf<ColourBalanceAdjustment> { using type = ColourBalanceKernel; };
template <> struct KernelOf<ChannelMixerAdjustment> { using type = ChannelMixerKernel; };
template <> struct KernelOf<SelectiveColourAdjustment> { using type = SelectiveColourKernel; };
template <> struct KernelOf<PhotoFilterAdjustment> { using type = PhotoFilterKernel; };
template <> struct KernelOf<GradientMapAdjustment> { using type = GradientMapKernel; };
template <> struct KernelOf<ThresholdAdjustment> { using type = ThresholdKernel; };
template <> struct KernelOf<VibranceAdjustment> { using type = VibranceKernel; };
template <> struct KernelOf<BlackAndWhiteAdjustment> { using type = BlackAndWhiteKernel; };
template <> struct KernelOf<ColourLookupAdjustment> { using type = ColourLookupKernel; };

// The kernels that map each channel by a function of its own value alone.
template <class Kernel>
constexpr bool kPerChannel = std::is_same_v<Kernel, LevelsKernel> || std::is_same_v<Kernel, CurvesKernel> ||
                             std::is_same_v<Kernel, InvertKernel> || std::is_same_v<Kernel, PosterizeKernel> ||
                             std::is_same_v<Kernel, BrightnessContrastKernel> ||
                             std::is_same_v<Kernel, ExposureKernel>;

const char* NameOf(const std::monostate&) { return "none"; }
const char* NameOf(const LevelsAdjustment&) { return "Levels"; }
const char* NameOf(const CurvesAdjustment&) { return "Curves"; }
const char* NameOf(const HueSaturationAdjustment&) { return "Hue/Saturation"; }
const char* NameOf(const BrightnessContrastAdjustment&) { return "Brightness/Contrast"; }
const char* NameOf(const ColourBalanceAdjustment&) { return "Color Balance"; }
const char* NameOf(const ChannelMixerAdjustment&) { return "Channel Mixer"; }
const char* NameOf(const SelectiveColourAdjustment&) { return "Selective Color"; }
const char* NameOf(const PhotoFilterAdjustment&) { return "Photo Filter"; }
const char* NameOf(const ExposureAdjustment&) { return "Exposure"; }
const char* NameOf(const GradientMapAdjustment&) { return "Gradient Map"; }
const char* NameOf(const InvertAdjustment&) { return "Invert"; }
const char* NameOf(const PosterizeAdjustment&) { return "Posterize"; }
const char* NameOf(const ThresholdAdjustment&) { return "Threshold"; }
const char* NameOf(const VibranceAdjustment&) { return "Vibrance"; }
const char* NameOf(const BlackAndWhiteAdjustment&) { return "Black & White"; }
const char* NameOf(const ColourLookupAdjustment&) { return "Color Lookup"; }

// The reasons are all string literals, so a caller may keep the pointer and must not free it.
constexpr const char* kNotInGray = "not drawn in grayscale";
constexpr const char* kNotInCmyk = "not drawn in CMYK";

// Per-channel kinds draw everywhere; the rest by their own needs.
const char* Refusal(const std::monostate&, ColourSpace) { return "no adjustment"; }
const char* Refusal(const BrightnessContrastAdjustment& settings, ColourSpace) {
    return settings.legacy ? nullptr : "the current (not legacy) algorithm is not drawn";
}
// Exposure is in kPerChannel, yet it is refused in CMYK: this overload wins over the template,
// which would let it through.
const char* Refusal(const ExposureAdjustment&, ColourSpace space) {
    return space == ColourSpace::Cmyk ? kNotInCmyk : nullptr;
}
// ChannelMixerKernel goes through one row of weights for each colour channel of the document, so a
// mixer with three outputs is refused in CMYK, which has four.
const char* Refusal(const ChannelMixerAdjustment& settings, ColourSpace space) {
    return settings.outputCount < ColourChannelsOf(space) ? "fewer outputs than the document's channels" : nullptr;
}
const char* Refusal(const GradientMapAdjustment& settings, ColourSpace space) {
    if (space == ColourSpace::Cmyk) return kNotInCmyk;
    // GradientMapKernel reads the first and last stop without testing the count, so zero stops
    // must be turned away here; the upper bound also limits the loop below.
    if (settings.stopCount < 1 || settings.stopCount > kMostGradientStops) return "no colour stops";
    for (int i = 0; i < settings.stopCount; ++i) {
        if (settings.stops[i].colourSpace != kColourSpaceRgb) return "a stop's colour is not RGB";
    }
    return nullptr;
}
const char* Refusal(const PhotoFilterAdjustment&, ColourSpace space) {
    return space == ColourSpace::Gray ? kNotInGray : space == ColourSpace::Cmyk ? kNotInCmyk : nullptr;
}
const char* Refusal(const PosterizeAdjustment& settings, ColourSpace) {
    return settings.levels < 2 ? "fewer than two levels" : nullptr;
}
const char* Refusal(const ThresholdAdjustment&, ColourSpace space) {
    return space == ColourSpace::Cmyk ? kNotInCmyk : nullptr;
}
// A lookup that loaded nothing changes nothing, in any space.
const char* Refusal(const ColourLookupAdjustment& settings, ColourSpace space) {
    // Tested ahead of the size, so an unread lookup is reported even when its size is 0.
    if (settings.unread) return "a lookup in a form it does not read";
    if (settings.size == 0 || space == ColourSpace::Rgb) return nullptr;
    return space == ColourSpace::Gray ? kNotInGray : kNotInCmyk;
}
// Overload resolution prefers the plain functions above, so this takes just the kinds that have
// none: levels, curves and invert are drawn in each space, while hue/saturation, colour balance,
// selective colour, vibrance and black and white are drawn in RGB alone.
template <class Settings>
const char* Refusal(const Settings&, ColourSpace space) {
    using Kernel = typename KernelOf<Settings>::type;
    if constexpr (kPerChannel<Kernel>) return nullptr;
    else return space == ColourSpace::Gray ? kNotInGray : space == ColourSpace::Cmyk ? kNotInCmyk : nullptr;
}

template <class T>
constexpr double kMaximum = std::is_same_v<T, std::uint8_t> ? 255.0 : std::is_same_v<T, std::uint16_t> ? 65535.0 : 1.0;

// Rounded to nearest (halves up: every value is at least 0 here).
template <class T>
T Store(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        // Floats are not clamped, so a kernel's result above 1 is kept.
        return static_cast<T>(v);
    } else {
        // Casting NaN or an out-of-range double to an integer is undefined, so the bounding has to
        // come before the cast.
        const double clamped = v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;  // NaN as 0
        // The cast truncates, so 0.5 in 8 bits gives 127.5 + 0.5 = 128, while 1.0 gives 255.5 and
        // stays 255.
        return static_cast<T>(clamped * kMaximum<T> + 0.5);
    }
}

template <class Kernel, class T>
void RunPixels(const Kernel& kernel, int channels, T* row, std::size_t pixels) {
    const std::size_t stride = static_cast<std::size_t>(channels) + 1;
    if constexpr (std::is_same_v<T, std::uint8_t> && kPerChannel<Kernel>) {
        // Each channel's function tabled once for the 256 values a row can hold.
        std::uint8_t table[4][256];
        for (int v = 0; v < 256; ++v) {
            // The same value goes into all four channels, so one Apply call fills an entry in each
            // channel's table. This works just for kernels whose channels do not look at each
            // other, which is what a type listed in kPerChannel promises.
            double colour[4] = {v / 255.0, v / 255.0, v / 255.0, v / 255.0};
            kernel.Apply(colour);
            for (int c = 0; c < channels; ++c) table[c][v] = Store<T>(colour[c]);
        }
        for (std::size_t p = 0; p < pixels; ++p, row += stride) {
            for (int c = 0; c < channels; ++c) row[c] = table[c][row[c]];
        }
        return;
    }
    // Entries past the channel count are not set, so in gray a kernel may rely on colour[0] alone.
    double colour[4];
    for (std::size_t p = 0; p < pixels; ++p, row += stride) {
        for (int c = 0; c < channels; ++c) colour[c] = row[c] / kMaximum<T>;
        kernel.Apply(colour);
        for (int c = 0; c < channels; ++c) row[c] = Store<T>(colour[c]);
    }
}

template <class T>
void AdjustRowOf(const Adjustment& adjustment, ColourSpace space, T* row, std::size_t pixels) {
    // Has to come first: kernels rely on what Refusal has ruled out, such as a gradient without
    // stops.
    if (WhyNotDrawn(adjustment, space) != nullptr) return;
    std::visit(
        [&](const auto& settings) {
            using Kernel = typename KernelOf<std::decay_t<decltype(settings)>>::type;
            if constexpr (!std::is_void_v<Kernel>) {
                // Several kernels keep a reference to the settings, which stays valid because the
                // adjustment outlives the kernel. The last argument is true for float rows.
                const Kernel kernel(settings, space, std::is_floating_point_v<T>);
                RunPixels(kernel, ColourChannelsOf(space), row, pixels);
            }
        },
        adjustment);
}

}  // namespace

const char* AdjustmentName(const Adjustment& adjustment) {
    return std::visit([](const auto& settings) { return NameOf(settings); }, adjustment);
}

const char* WhyNotDrawn(const Adjustment& adjustment, ColourSpace space) {
    return std::visit([space](const auto& settings) { return Refusal(settings, space); }, adjustment);
}

void AdjustRow(const Adjustment& adjustment, ColourSpace space, std::uint8_t* row, std::size_t pixels) {
    AdjustRowOf(adjustment, space, row, pixels);
}
void AdjustRow(const Adjustment& adjustment, ColourSpace space, std::uint16_t* row, std::size_t pixels) {
    AdjustRowOf(adjustment, space, row, pixels);
}
void AdjustRow(const Adjustment& adjustment, ColourSpace space, float* row, std::size_t pixels) {
    AdjustRowOf(adjustment, space, row, pixels);
}
