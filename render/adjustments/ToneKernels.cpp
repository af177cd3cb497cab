/*
 * Tone functions are applied to one pixel at a time, each colour channel by itself and in place.
 * The constructors work out what the settings fix (splines, slopes, the exposure factor), so the
 * per-pixel calls only evaluate. Levels and curves keep a reference to their settings, which must
 * outlive the kernel. ColourChannelsOf(space) sets how many values are touched, and values after
 * those stay as they were.
 */
#include "render/adjustments/ToneKernels.h"

#include <algorithm>
#include <cmath>

#include "render/adjustments/LightCurve.h"

namespace {

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The clamp also keeps the base of the power from going negative. With both ranges 0 to 255 and
// gamma100 at 200, 0.25 becomes 0.25^0.5 = 0.5. The input ceiling must differ from the floor, as
// their difference divides.
double ThroughLevels(const LevelsRecord& r, double v) {
    const double x = Clamp01((255.0 * v - r.inputFloor) / (r.inputCeiling - r.inputFloor));
    const double shaped = r.gamma100 == 100 ? x : std::pow(x, 100.0 / r.gamma100);
    return (r.outputFloor + shaped * (r.outputCeiling - r.outputFloor)) / 255.0;
}

double ThroughMap(const std::uint8_t* map, double v) {
    const double at = 255.0 * Clamp01(v);
    // The cap at 254 keeps low + 1 inside the 256 entries: 1.0 gives low 254 and t 1, which is
    // map[255].
    const int low = std::min(254, static_cast<int>(at));
    const double t = at - low;
    return (map[low] + t * (map[low + 1] - map[low])) / 255.0;
}

}  // namespace

LevelsKernel::LevelsKernel(const LevelsAdjustment& levels, ColourSpace space, bool)
    : levels_(levels), channels_(ColourChannelsOf(space)) {}

void LevelsKernel::Apply(double* colour) const {
    for (int c = 0; c < channels_; ++c) {
        colour[c] = ThroughLevels(levels_.records[0], ThroughLevels(levels_.records[c + 1], colour[c]));
    }
}

CurvesKernel::CurvesKernel(const CurvesAdjustment& curves, ColourSpace space, bool)
    : curves_(curves),
      splines_{CurveSpline(curves.curves[0]), CurveSpline(curves.curves[1]), CurveSpline(curves.curves[2]),
               CurveSpline(curves.curves[3]), CurveSpline(curves.curves[4])},
      channels_(ColourChannelsOf(space)) {}

// A curve that is not present hands the value on unclamped, while the other two paths clamp it
// first.
double CurvesKernel::Through(int record, double v) const {
    const Curve& curve = curves_.curves[record];
    if (!curve.present) return v;
    if (curve.isMap) return ThroughMap(curve.map, v);
    return splines_[record].At(255.0 * Clamp01(v)) / 255.0;
}

void CurvesKernel::Apply(double* colour) const {
    for (int c = 0; c < channels_; ++c) colour[c] = Through(0, Through(c + 1, colour[c]));
}

InvertKernel::InvertKernel(const InvertAdjustment&, ColourSpace space, bool) : channels_(ColourChannelsOf(space)) {}

void InvertKernel::Apply(double* colour) const {
    for (int c = 0; c < channels_; ++c) colour[c] = 1.0 - colour[c];
}

PosterizeKernel::PosterizeKernel(const PosterizeAdjustment& posterize, ColourSpace space, bool)
    : channels_(ColourChannelsOf(space)), levels_(posterize.levels) {}

void PosterizeKernel::Apply(double* colour) const {
    for (int c = 0; c < channels_; ++c) {
        // With 4 levels, 0.6 falls in band floor(2.4) = 2 and comes out as 2 / 3; 1.0 would land
        // in band 4, hence the cap at 3. The division needs at least 2 levels.
        const double band = std::min(levels_ - 1.0, std::floor(levels_ * Clamp01(colour[c])));
        colour[c] = band / (levels_ - 1.0);
    }
}

BrightnessContrastKernel::BrightnessContrastKernel(const BrightnessContrastAdjustment& settings, ColourSpace space,
                                                   bool)
    : channels_(ColourChannelsOf(space)),
      brightness_(settings.brightness / 255.0),
      contrast_(settings.contrast < 0 ? (100.0 + settings.contrast) / 100.0
                : settings.contrast < 100 ? 100.0 / (100.0 - settings.contrast)
                                         : 0.0) {}

void BrightnessContrastKernel::Apply(double* colour) const {
    for (int c = 0; c < channels_; ++c) {
        // Clamped before the contrast, so what the brightness pushes past the end is lost: 0.9 +
        // 0.2 counts as 1, and a slope of 0.5 then gives 0.75, not 0.8.
        const double bright = Clamp01(colour[c] + brightness_);
        colour[c] = contrast_ == 0.0 ? (bright >= 0.5 ? 1.0 : 0.0) : Clamp01((bright - 0.5) * contrast_ + 0.5);
    }
}

ExposureKernel::ExposureKernel(const ExposureAdjustment& exposure, ColourSpace space, bool linear)
    : channels_(ColourChannelsOf(space)),
      linear_(linear),
      scale_(std::exp2(static_cast<double>(exposure.exposure))),
      offset_(exposure.offset),
      inverseGamma_(1.0 / exposure.gamma) {}

void ExposureKernel::Apply(double* colour) const {
    for (int c = 0; c < channels_; ++c) {
        const double light = linear_ ? colour[c] : SrgbToLinear(Clamp01(colour[c]));
        // The offset can take the light below 0, where a fractional power would be NaN.
        const double exposed = std::max(0.0, light * scale_ + offset_);
        const double shaped = Clamp01(inverseGamma_ == 1.0 ? exposed : std::pow(exposed, inverseGamma_));
        colour[c] = linear_ ? shaped : LinearToSrgb(shaped);
    }
}
