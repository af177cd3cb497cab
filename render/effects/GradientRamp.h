// Gradients as effects and fill layers draw them: where a pixel falls along
// the gradient (its position t in 0..1, by style, angle, scale, offset and
// reversal, over the box of the layer or the document), and the colour and
// opacity at t.
//
// Between two stops the mix follows the midpoint (the share of the way at
// which the two mix evenly: a piecewise-linear map putting 1/2 there), then
// the smoothness, which bends the mix from linear (0) towards the smooth
// step 3s^2 - 2s^3 (1); colours mix in the document's space. Before the
// first stop and after the last, their values hold.
//
// Geometry, the box centred at c (plus the offset, in fractions of the box)
// and the direction u at the angle (counter-clockwise, y down): the extent
// L = (|w cos a| + |h sin a|) * scale spans the box along u.
//   linear     t = 1/2 + (p - c).u / L
//   reflected  t = |(p - c).u| / (L/2)
//   radial     t = |p - c| / (L/2)
//   diamond    t = (|(p - c).u| + |(p - c).v|) / (L/2), v perpendicular to u
//   angle      t = the angle of p - c from u, clockwise, over a full turn
#pragma once

#include <vector>

#include "document/LayerStyle.h"
#include "render/CompositeRow.h"
#include "render/effects/EffectPlane.h"
#include "render/effects/StyleColours.h"

class GradientRamp {
public:
    GradientRamp(const GradientDefinition& gradient, ColourSpace space);
    // Colour samples and opacity (0..1) at t.
    void At(double t, ColourSamples& colour, float& opacity) const;

private:
    struct ColourPoint {
        double location, midpoint;
        ColourSamples colour;
    };
    std::vector<ColourPoint> colours_;
    std::vector<OpacityStop> opacities_;
    double smoothness_;
};

// The mix between two stops at `s` of the way, by midpoint and smoothness.
double StopMix(double s, double midpoint, double smoothness);

struct GradientGeometry {
    GradientGeometry(const GradientPlacement& placement, PlaneRect box);
    double PositionAt(double x, double y) const;  // at a pixel's centre: x + 0.5, y + 0.5

    GradientStyle style;
    bool reverse;
    double centreX, centreY, ux, uy, halfExtent;
};
