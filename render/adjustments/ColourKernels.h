// The adjustments that act on whole colours: hue/saturation, colour balance,
// channel mixer, selective colour, photo filter, gradient map and threshold.
// Each kernel maps one pixel's colour channels (fractions, in place); the
// spaces each draws in are AdjustRow's WhyNotDrawn.
#pragma once

#include "document/Adjustments.h"
#include "render/CompositeRow.h"

// In HSL. Colourise: the hue and saturation given, the pixel's lightness.
// Otherwise each range weighs in by where the hue falls on its ramps (1 on
// its sustain, linear down to 0 at its ramps' ends; none for a gray), added to
// the master: hue turned by the sum, saturation scaled by 1 + sum / 100. Then
// the lightness L / 100 in RGB: towards black (v (1 + L)) below 0, towards
// white (v + (1 − v) L) above.
class HueSaturationKernel {
public:
    HueSaturationKernel(const HueSaturationAdjustment& settings, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    const HueSaturationAdjustment& settings_;
};

// Each channel moved by the shifts (/ 100) of the three tones, each tone
// weighed by the pixel's HSL lightness l: shadows clamp((l − 1/3) / −¼ + ½),
// highlights clamp((l + 1/3 − 1) / ¼ + ½), midtones the product of the two
// opposite ramps, each times 0.7. Preserving luminosity restores l.
class ColourBalanceKernel {
public:
    ColourBalanceKernel(const ColourBalanceAdjustment& settings, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    const ColourBalanceAdjustment& settings_;
};

// Output o = Σ weight[o][s] / 100 source s + constant[o] / 100, clamped; in
// CMYK on inks (1 − stored); monochrome: every output is output 0.
class ChannelMixerKernel {
public:
    ChannelMixerKernel(const ChannelMixerAdjustment& settings, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    const ChannelMixerAdjustment& settings_;
    ColourSpace space_;
};

// Each range's weight from the pixel's largest, middle and smallest channel
// (reds, greens, blues: max − mid where that channel is the largest; cyans,
// magentas, yellows: mid − min where the opposite channel is the smallest;
// whites 2 (min − ½) above ½; blacks 2 (½ − max) below ½; neutrals
// 1 − |max − ½| − |min − ½|). A range adds to each ink (1 − channel)
// weight · (c + k (1 + c)), c that ink's setting and k black's (/ 100),
// times the ink there already when relative; inks clamped to 0..1.
class SelectiveColourKernel {
public:
    SelectiveColourKernel(const SelectiveColourAdjustment& settings, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    const SelectiveColourAdjustment& settings_;
};

// The filter's colour f as sRGB: v' = v (1 − d + d f), d the density; with
// luminosity preserved, the result takes the pixel's Lum back (SetLum).
class PhotoFilterKernel {
public:
    PhotoFilterKernel(const PhotoFilterAdjustment& settings, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    double filter_[3]{};
    double density_;
    bool preserve_;
};

// The pixel's Lum (gray: its value; reversed: 1 − it) placed along the stops
// (location / 4096): the colours of the two stops about it mixed linearly,
// the mix bent so that the later stop's midpoint gets half of each; beyond
// the end stops, their colours. Gray documents take the colour's Lum.
class GradientMapKernel {
public:
    GradientMapKernel(const GradientMapAdjustment& settings, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    void ColourAt(double t, double* rgb) const;

    const GradientMapAdjustment& settings_;
    ColourSpace space_;
};

// White where the pixel's luminance (0.299 R + 0.587 G + 0.114 B, gray its
// value) times 255 reaches the level, else black.
class ThresholdKernel {
public:
    ThresholdKernel(const ThresholdAdjustment& settings, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    int channels_;
    double level_;
};

// In HSL: the saturation scaled by 1 + saturation / 100, then vibrance v / 100
// adds v s (1 − s), most to the middle saturations, nothing to grays or to
// colours already full.
class VibranceKernel {
public:
    VibranceKernel(const VibranceAdjustment& settings, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    double vibrance_;
    double saturation_;
};

// The gray of the pixel's hue: its smallest channel, plus (mid − min) times
// the weight of the secondary the two largest channels make (yellow, cyan,
// magenta), plus (max − mid) times the weight of the largest's primary; a
// tint takes that gray as its Lum (SetLum).
class BlackAndWhiteKernel {
public:
    BlackAndWhiteKernel(const BlackAndWhiteAdjustment& settings, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    const BlackAndWhiteAdjustment& settings_;
};
