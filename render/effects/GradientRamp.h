// Gradients as effects and fill layers draw them: where a pixel falls along
// the gradient (its position t in 0..1, by style, angle, scale, offset and
// reversal, over the box of the layer or the document), and the colour and
// opacity at t.
//
// Between two stops the mix follows the midpoint (the share of the way at
// which the two mix evenly: a piecewise-linear map putting 1/2 there), then
// the smoothness, which bends each value from the straight line between the
// stops (0) towards a cubic through every stop (1): Hermite segments whose
// tangent at a stop is that of the parabola through it and its neighbours
// (at the first and the last stop half the slope to its one neighbour),
// held within each segment's two values, so that the curve passes the stops
// without a kink, as the gradients are measured to do (two stops: halfway
// between the line and a smoothstep; unevenly spaced stops in linear light).
// Colours mix channel by channel: in the document's space (the classic
// method), or in linear light (the linear method: the sRGB curve undone at the
// stops and put back after the mix, so that the stops hold; 32-bit samples
// are linear already), both shaped by the smoothness as measured. Before the
// first stop and after the last, their values hold. The other methods
// (perceptual, stripes), and linear light in CMYK or Lab documents, are drawn
// as a straight mix in the document's space and reported.
//
// Geometry, the box centred at c (plus the offset, in fractions of the box)
// and the direction u at the angle (counter-clockwise, y down): the extent
// L = (|w cos a| + |h sin a|) * scale spans the box along u.
//   linear     t = 1/2 + (p - c).u / L
//   reflected  t = |(p - c).u| / (L/2)
//   radial     t = |p - c| / (L/2)
//   diamond    t = (|(p - c).u| + |(p - c).v|) / (L/2), v perpendicular to u
//   angle      t = the angle of p - c from u, clockwise, over a full turn
// Then the ends c +- u L/2 are moved to the whole pixel holding them (a
// linear gradient's c and u are re-taken between its two, the others' from
// c to the end), and a pixel is sampled at its top-left corner p = (x, y).
#pragma once

#include <span>
#include <vector>

#include "document/LayerStyle.h"
#include "render/CompositeRow.h"
#include "render/effects/EffectPlane.h"
#include "render/effects/StyleColours.h"

// Whether the ramp draws the gradient's method in documents of `target`.
bool DrawsInterpolation(GradientInterpolation method, const ColourTarget& target);

class GradientRamp {
public:
    GradientRamp(const GradientDefinition& gradient, const ColourTarget& target);
    // Colour samples and opacity (0..1) at t.
    void At(double t, ColourSamples& colour, float& opacity) const;

private:
    std::vector<double> colourLocations_, colourMidpoints_, channels_[4];
    std::vector<double> opacityLocations_, opacityMidpoints_, opacities_;
    double smoothness_;
    bool linearLight_;  // the colour channels hold linear light, encoded by the sRGB curve after the mix
};

// The share of the way between two stops at `s` of it, by the midpoint.
double MidpointMix(double s, double midpoint);
// The value between stops i and i + 1 at that share, by the smoothness.
double SmoothStopValue(std::span<const double> locations, std::span<const double> values, std::size_t i, double mix,
                       double smoothness);

struct GradientGeometry {
    GradientGeometry(const GradientPlacement& placement, PlaneRect box);
    double PositionAt(double x, double y) const;  // pixel (x, y) is sampled at its top-left corner

    GradientStyle style;
    bool reverse;
    double centreX, centreY, ux, uy, halfExtent;

private:
    void SnapEndsToPixels();
};
