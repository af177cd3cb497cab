// The adjustments that map each channel by a tone function: levels, curves,
// invert, posterize, legacy brightness/contrast, and exposure. Each kernel is
// made once per row from the layer's settings and maps one pixel's colour
// channels (fractions of the maximum, in place).
#pragma once

#include "document/Adjustments.h"
#include "render/CompositeRow.h"
#include "render/adjustments/CurveSpline.h"

// Each colour channel c through record c + 1, then through the composite's
// record 0: x = clamp((255 v − in floor) / (in ceiling − in floor)),
// x^(100 / gamma100), mapped onto the output range, / 255.
class LevelsKernel {
public:
    LevelsKernel(const LevelsAdjustment& levels, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    const LevelsAdjustment& levels_;
    int channels_;
};

// Each colour channel through its own curve (record c + 1), then the
// composite's (record 0); a curve of points is their natural spline, a map is
// read between its 256 values linearly.
class CurvesKernel {
public:
    CurvesKernel(const CurvesAdjustment& curves, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    double Through(int record, double v) const;

    const CurvesAdjustment& curves_;
    CurveSpline splines_[kAdjustedRecords];
    int channels_;
};

class InvertKernel {
public:
    InvertKernel(const InvertAdjustment&, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    int channels_;
};

// n levels: the value's band floor(n v) (the top value in the top band), spread
// back over 0..1 as band / (n − 1).
class PosterizeKernel {
public:
    PosterizeKernel(const PosterizeAdjustment& posterize, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    int channels_;
    double levels_;
};

// Legacy brightness/contrast: the brightness added in levels (b / 255), then
// the contrast about the middle: slope (100 + c) / 100 for c < 0, 100 / (100 − c)
// above (a step at the middle for 100).
class BrightnessContrastKernel {
public:
    BrightnessContrastKernel(const BrightnessContrastAdjustment& settings, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    int channels_;
    double brightness_;
    double contrast_;  // 0 for a step
};

// In linear light (the sRGB curve decoded first on integer rows; float rows
// are linear already): L' = max(0, L 2^exposure + offset)^(1 / gamma),
// clamped, then encoded again.
class ExposureKernel {
public:
    ExposureKernel(const ExposureAdjustment& exposure, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    int channels_;
    bool linear_;
    double scale_;
    double offset_;
    double inverseGamma_;
};
