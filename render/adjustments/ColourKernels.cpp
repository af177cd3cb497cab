/*
 * Computes the adjustments that look at a pixel's colour channels together, one pixel at a time
 * and in place. A kernel is built from its settings once, and then Apply, which changes nothing in
 * the kernel, runs for each pixel. Hue/saturation, colour balance and vibrance work through ToHsl
 * and FromHsl, while photo filter and tinted black and white can set the lightness with SetLum.
 * Photo filter, threshold and vibrance copy what they need; the others keep a reference, so their
 * settings have to outlive them.
 */
#include "render/adjustments/ColourKernels.h"

#include <algorithm>
#include <cmath>

#include "render/adjustments/Hsl.h"
#include "render/adjustments/LightCurve.h"

namespace {

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double Lum(const double* rgb) { return 0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]; }

// Lum's lightness given back to a colour, out-of-range channels clipped
// towards it (SetLum and ClipColor of the blend modes).
void SetLum(double* rgb, double lum) {
    // Lum's weights add up to 1, so adding d to each channel moves Lum by d.
    const double d = lum - Lum(rgb);
    for (int i = 0; i < 3; ++i) rgb[i] += d;
    const double l = Lum(rgb);
    const double low = std::min({rgb[0], rgb[1], rgb[2]});
    const double high = std::max({rgb[0], rgb[1], rgb[2]});
    for (int i = 0; i < 3; ++i) {
        // Scales each channel's distance from l so that the lowest lands on 0 while Lum stays put:
        // with l = 0.2 and low = -0.1 the factor is 0.2 / 0.3, and -0.1 becomes 0.2 - 0.3 * 2/3 =
        // 0. The next line does the same towards 1.
        if (low < 0.0) rgb[i] = l + (rgb[i] - l) * l / (l - low);
        if (high > 1.0) rgb[i] = l + (rgb[i] - l) * (1.0 - l) / (high - l);
    }
}

// Lightness L / 100 applied in RGB.
void Lighten(double* rgb, double lightness) {
    for (int i = 0; i < 3; ++i) {
        rgb[i] = lightness < 0 ? rgb[i] * (1.0 + lightness) : rgb[i] + (1.0 - rgb[i]) * lightness;
    }
}

// A range's weight at hue h (degrees). Its four points go round the circle
// (reds: 315, 345, 15, 45), so each is unwound past the one before it, and
// the hue is tried a turn either way.
double RangeWeight(const HueRange& range, double h) {
    double points[4] = {static_cast<double>(range.beginRamp), static_cast<double>(range.beginSustain),
                        static_cast<double>(range.endSustain), static_cast<double>(range.endRamp)};
    // Reds at 315, 345, 15, 45 become 315, 345, 375, 405. A hue of 10 then matches as 370, on the
    // sustain, and 330 gives (330 - 315) / 30 = 0.5.
    for (int i = 1; i < 4; ++i) {
        if (points[i] < points[i - 1]) points[i] += 360.0 * std::ceil((points[i - 1] - points[i]) / 360.0);
    }
    const auto [beginRamp, beginSustain, endSustain, endRamp] = points;
    double best = 0.0;
    for (const double turn : {-720.0, -360.0, 0.0, 360.0}) {
        const double x = h + turn;
        double w = 0.0;
        // A ramp of zero width does not divide by 0: if beginRamp equals beginSustain, no x falls
        // between them, and likewise at the other end.
        if (x < beginRamp || x > endRamp) w = 0.0;
        else if (x < beginSustain) w = (x - beginRamp) / (beginSustain - beginRamp);
        else if (x <= endSustain) w = 1.0;
        else w = (endRamp - x) / (endRamp - endSustain);
        best = std::max(best, w);
    }
    return best;
}

}  // namespace

HueSaturationKernel::HueSaturationKernel(const HueSaturationAdjustment& settings, ColourSpace, bool)
    : settings_(settings) {}

void HueSaturationKernel::Apply(double* colour) const {
    Hsl hsl = ToHsl(colour);
    double lightness = 0;
    if (settings_.colorize) {
        hsl.h = settings_.colorization.hue;
        hsl.s = settings_.colorization.saturation / 100.0;
        lightness = settings_.colorization.lightness;
    } else {
        double hue = settings_.master.hue;
        double saturation = settings_.master.saturation;
        lightness = settings_.master.lightness;
        // ToHsl reports hue 0 for a gray, which would otherwise count as a red and pick up that
        // range's lightness.
        if (hsl.s > 0.0) {
            for (const HueRange& range : settings_.ranges) {
                const double w = RangeWeight(range, hsl.h);
                hue += w * range.settings.hue;
                saturation += w * range.settings.saturation;
                lightness += w * range.settings.lightness;
            }
        }
        // The sum may leave 0..360; FromHsl wraps it.
        hsl.h += hue;
        hsl.s = Clamp01(hsl.s * (1.0 + std::clamp(saturation, -100.0, 100.0) / 100.0));
    }
    FromHsl(hsl, colour);
    Lighten(colour, std::clamp(lightness, -100.0, 100.0) / 100.0);
}

ColourBalanceKernel::ColourBalanceKernel(const ColourBalanceAdjustment& settings, ColourSpace, bool)
    : settings_(settings) {}

void ColourBalanceKernel::Apply(double* colour) const {
    constexpr double kRamp = 0.25, kBand = 1.0 / 3.0, kScale = 0.7;
    const double l = ToHsl(colour).l;
    // Each ramp is 0.25 wide and centred on 1/3 or 2/3. At l = 0 shadows weigh 0.7, at 1/3 shadows
    // and midtones 0.35 each, and at 1/2 midtones alone 0.7; the three weights add up to 0.7 at
    // any lightness.
    const double shadows = Clamp01((l - kBand) / -kRamp + 0.5) * kScale;
    const double midtones = Clamp01((l - kBand) / kRamp + 0.5) * Clamp01((l + kBand - 1.0) / -kRamp + 0.5) * kScale;
    const double highlights = Clamp01((l + kBand - 1.0) / kRamp + 0.5) * kScale;
    const double weights[3] = {shadows, midtones, highlights};
    for (int c = 0; c < 3; ++c) {
        double v = colour[c];
        for (int tone = 0; tone < 3; ++tone) v += settings_.shift[tone][c] / 100.0 * weights[tone];
        // Clamped before the ToHsl below, whose saturation formula expects channels in 0..1.
        colour[c] = Clamp01(v);
    }
    if (settings_.preserveLuminosity) {
        Hsl hsl = ToHsl(colour);
        hsl.l = l;
        FromHsl(hsl, colour);
    }
}

ChannelMixerKernel::ChannelMixerKernel(const ChannelMixerAdjustment& settings, ColourSpace space, bool)
    : settings_(settings), space_(space) {}

void ChannelMixerKernel::Apply(double* colour) const {
    const int channels = ColourChannelsOf(space_);
    const bool inks = space_ == ColourSpace::Cmyk;
    double in[4] = {};
    // The sources are copied first, since an output written to colour would otherwise feed the
    // outputs after it.
    for (int c = 0; c < channels; ++c) in[c] = inks ? 1.0 - colour[c] : colour[c];
    for (int o = 0; o < channels; ++o) {
        // A row has the constant at index 4 in each space, even where fewer than four sources are
        // used. Refusal has checked that there is a row for each o.
        const std::int16_t* w = settings_.weights[settings_.monochrome ? 0 : o];
        double v = w[4] / 100.0;
        for (int s = 0; s < channels; ++s) v += w[s] / 100.0 * in[s];
        v = Clamp01(v);
        colour[o] = inks ? 1.0 - v : v;
    }
}

SelectiveColourKernel::SelectiveColourKernel(const SelectiveColourAdjustment& settings, ColourSpace, bool)
    : settings_(settings) {}

void SelectiveColourKernel::Apply(double* colour) const {
    // These values also index the rows of settings_.inks, so the two orders have to match.
    enum { kReds, kYellows, kGreens, kCyans, kBlues, kMagentas, kWhites, kNeutrals, kBlacks };
    double sorted[3] = {colour[0], colour[1], colour[2]};
    std::sort(sorted, sorted + 3);
    const double low = sorted[0], mid = sorted[1], high = sorted[2];
    double weight[9] = {};
    // A primary where its channel is the largest, its secondary where the
    // opposite channel is the smallest.
    static constexpr int kPrimary[3] = {kReds, kGreens, kBlues};
    static constexpr int kOpposite[3] = {kCyans, kMagentas, kYellows};
    for (int c = 0; c < 3; ++c) {
        // For (0.9, 0.6, 0.2) reds weigh 0.3 and yellows 0.4, blue being the smallest. When two
        // channels tie for the largest, high - mid is 0 and neither primary counts.
        if (colour[c] == high) weight[kPrimary[c]] = std::max(weight[kPrimary[c]], high - mid);
        if (colour[c] == low) weight[kOpposite[c]] = std::max(weight[kOpposite[c]], mid - low);
    }
    weight[kWhites] = low > 0.5 ? 2.0 * (low - 0.5) : 0.0;
    weight[kBlacks] = high < 0.5 ? 2.0 * (0.5 - high) : 0.0;
    weight[kNeutrals] = std::max(0.0, 1.0 - std::fabs(high - 0.5) - std::fabs(low - 0.5));
    double ink[3] = {1.0 - colour[0], 1.0 - colour[1], 1.0 - colour[2]};
    // Relative amounts scale with the ink as it was before any range, so the order of the ranges
    // does not matter.
    const double start[3] = {ink[0], ink[1], ink[2]};
    for (int range = 0; range < 9; ++range) {
        if (weight[range] <= 0.0) continue;
        const double black = settings_.inks[range][3] / 100.0;
        for (int c = 0; c < 3; ++c) {
            const double setting = settings_.inks[range][c] / 100.0;
            const double factor = settings_.absolute ? 1.0 : start[c];
            // With weight 0.3, setting 0.5 and black 0.2 this adds 0.3 * (0.5 + 0.2 * 1.5) = 0.24,
            // times the starting ink when relative.
            ink[c] += weight[range] * (setting + black * (1.0 + setting)) * factor;
        }
    }
    for (int c = 0; c < 3; ++c) colour[c] = 1.0 - Clamp01(ink[c]);
}

PhotoFilterKernel::PhotoFilterKernel(const PhotoFilterAdjustment& settings, ColourSpace, bool)
    : density_(settings.density / 100.0), preserve_(settings.preserveLuminosity) {
    if (settings.colourSpace == kColourSpaceLab) {
        LabToSrgb(settings.colour, filter_);
    } else {
        for (int i = 0; i < 3; ++i) filter_[i] = settings.colour[i];
    }
}

void PhotoFilterKernel::Apply(double* colour) const {
    const double lum = Lum(colour);
    // A density of 0.25 and a filter channel of 0.4 give the factor 0.75 + 0.1 = 0.85.
    for (int c = 0; c < 3; ++c) colour[c] *= 1.0 - density_ + density_ * filter_[c];
    if (preserve_) SetLum(colour, lum);
    for (int c = 0; c < 3; ++c) colour[c] = Clamp01(colour[c]);
}

GradientMapKernel::GradientMapKernel(const GradientMapAdjustment& settings, ColourSpace space, bool)
    : settings_(settings), space_(space) {}

void GradientMapKernel::ColourAt(double t, double* rgb) const {
    const GradientStop* stops = settings_.stops;
    const int count = settings_.stopCount;
    const auto place = [](const GradientStop& stop) { return stop.location / 4096.0; };
    const auto take = [rgb](const GradientStop& stop) {
        for (int i = 0; i < 3; ++i) rgb[i] = stop.components[i] / 65535.0;
    };
    // A single stop is answered by one of these two returns, so the code below has two stops to
    // work between.
    if (t <= place(stops[0])) return take(stops[0]);
    if (t >= place(stops[count - 1])) return take(stops[count - 1]);
    // Finds the last stop at or before t, which needs the stops in order of location; the test on
    // k + 2 keeps k + 1 a valid index.
    int k = 0;
    while (k + 2 < count && t >= place(stops[k + 1])) ++k;
    const double span = place(stops[k + 1]) - place(stops[k]);
    double u = span > 0.0 ? (t - place(stops[k])) / span : 1.0;
    // Keeps both divisors in the next line above 0. With a midpoint of 25, u = 0.25 becomes 0.5,
    // and u = 0.625 becomes 0.5 + 0.5 * 0.375 / 0.75 = 0.75.
    const double middle = std::clamp(stops[k + 1].midpoint / 100.0, 0.01, 0.99);
    u = u < middle ? 0.5 * u / middle : 0.5 + 0.5 * (u - middle) / (1.0 - middle);
    for (int i = 0; i < 3; ++i) {
        const double from = stops[k].components[i] / 65535.0;
        const double to = stops[k + 1].components[i] / 65535.0;
        rgb[i] = from + u * (to - from);
    }
}

void GradientMapKernel::Apply(double* colour) const {
    const bool gray = space_ == ColourSpace::Gray;
    double t = gray ? colour[0] : Lum(colour);
    if (settings_.reverse) t = 1.0 - t;
    double rgb[3];
    ColourAt(Clamp01(t), rgb);
    if (gray) {
        colour[0] = Clamp01(Lum(rgb));
    } else {
        for (int i = 0; i < 3; ++i) colour[i] = rgb[i];
    }
}

ThresholdKernel::ThresholdKernel(const ThresholdAdjustment& settings, ColourSpace space, bool)
    : channels_(ColourChannelsOf(space)), level_(settings.level) {}

void ThresholdKernel::Apply(double* colour) const {
    constexpr double kSlack = 1e-9;  // the weights' sum may fall a rounding short of 1
    const double luminance = channels_ == 1 ? colour[0] : 0.299 * colour[0] + 0.587 * colour[1] + 0.114 * colour[2];
    // Without the slack, a white pixel at level 255 could come to just under 255 and turn black.
    const double v = 255.0 * luminance + kSlack >= level_ ? 1.0 : 0.0;
    for (int c = 0; c < channels_; ++c) colour[c] = v;
}

VibranceKernel::VibranceKernel(const VibranceAdjustment& settings, ColourSpace, bool)
    : vibrance_(settings.vibrance / 100.0), saturation_(settings.saturation / 100.0) {}

void VibranceKernel::Apply(double* colour) const {
    Hsl hsl = ToHsl(colour);
    if (hsl.s <= 0.0) return;
    const double saturated = Clamp01(hsl.s * (1.0 + saturation_));
    // The clamp above keeps 1 - saturated from going negative. A saturation of 0.5 with vibrance
    // 0.4 gives 0.5 + 0.4 * 0.25 = 0.6.
    hsl.s = Clamp01(saturated + vibrance_ * saturated * (1.0 - saturated));
    FromHsl(hsl, colour);
}

BlackAndWhiteKernel::BlackAndWhiteKernel(const BlackAndWhiteAdjustment& settings, ColourSpace, bool)
    : settings_(settings) {}

void BlackAndWhiteKernel::Apply(double* colour) const {
    enum { kReds, kYellows, kGreens, kCyans, kBlues, kMagentas };
    static constexpr int kPrimary[3] = {kReds, kGreens, kBlues};
    static constexpr int kSecondaryWithout[3] = {kCyans, kMagentas, kYellows};  // by the smallest channel
    int high = 0, low = 0;
    for (int c = 1; c < 3; ++c) {
        if (colour[c] > colour[high]) high = c;
        if (colour[c] < colour[low]) low = c;
    }
    // Strict comparisons leave both indices at 0 for a gray, and middle would then be 3, past the
    // three channels.
    if (high == low) low = (high + 1) % 3;  // a gray: any pair, the differences are 0
    // The indices 0, 1 and 2 add up to 3, so two different ones give the third.
    const int middle = 3 - high - low;
    // For (0.8, 0.5, 0.2) with yellows at 60 and reds at 40: 0.2 + 0.3 * 0.6 + 0.3 * 0.4 = 0.5.
    const double gray = Clamp01(colour[low] +
                                (colour[middle] - colour[low]) * settings_.weights[kSecondaryWithout[low]] / 100.0 +
                                (colour[high] - colour[middle]) * settings_.weights[kPrimary[high]] / 100.0);
    if (!settings_.useTint) {
        for (int c = 0; c < 3; ++c) colour[c] = gray;
        return;
    }
    for (int c = 0; c < 3; ++c) colour[c] = settings_.tint[c];
    SetLum(colour, gray);
    for (int c = 0; c < 3; ++c) colour[c] = Clamp01(colour[c]);
}
