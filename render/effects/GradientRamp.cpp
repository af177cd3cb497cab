#include "render/effects/GradientRamp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double StopMix(double s, double midpoint, double smoothness) {
    s = std::clamp(s, 0.0, 1.0);
    const double m = std::clamp(midpoint, 0.001, 0.999);
    const double even = s < m ? 0.5 * s / m : 0.5 + 0.5 * (s - m) / (1 - m);
    return (1 - smoothness) * even + smoothness * even * even * (3 - 2 * even);
}

GradientRamp::GradientRamp(const GradientDefinition& gradient, ColourSpace space)
    : opacities_(gradient.opacities),
      smoothness_(gradient.interpolation == GradientInterpolation::kClassic ? gradient.smoothness : 0) {
    for (const ColourStop& stop : gradient.colours) {
        colours_.push_back({stop.location, stop.midpoint, ToDocumentColour(stop.colour, space)});
    }
}

namespace {

// The stop pair around t: the index of the first, and how far along to the next.
template <typename Stops>
std::size_t Bracket(const Stops& stops, double t, double& s) {
    std::size_t i = 0;
    while (i + 2 < stops.size() && t > stops[i + 1].location) ++i;
    const double span = stops[i + 1].location - stops[i].location;
    s = span > 0 ? (t - stops[i].location) / span : (t >= stops[i + 1].location ? 1.0 : 0.0);
    return i;
}

}  // namespace

void GradientRamp::At(double t, ColourSamples& colour, float& opacity) const {
    colour = {0, 0, 0, 0};
    opacity = 1;
    if (colours_.size() == 1) colour = colours_[0].colour;
    if (colours_.size() >= 2) {
        double s = 0;
        const std::size_t i = Bracket(colours_, t, s);
        const float mix = static_cast<float>(StopMix(s, colours_[i].midpoint, smoothness_));
        for (int c = 0; c < 4; ++c) colour[c] = colours_[i].colour[c] + mix * (colours_[i + 1].colour[c] - colours_[i].colour[c]);
    }
    if (opacities_.size() == 1) opacity = static_cast<float>(opacities_[0].opacity);
    if (opacities_.size() >= 2) {
        double s = 0;
        const std::size_t i = Bracket(opacities_, t, s);
        const double mix = StopMix(s, opacities_[i].midpoint, smoothness_);
        opacity = static_cast<float>(opacities_[i].opacity + mix * (opacities_[i + 1].opacity - opacities_[i].opacity));
    }
}

GradientGeometry::GradientGeometry(const GradientPlacement& placement, PlaneRect box)
    : style(placement.style), reverse(placement.reverse) {
    const double angle = placement.angle * std::numbers::pi / 180;
    ux = std::cos(angle);
    uy = -std::sin(angle);
    centreX = box.left + box.width * (0.5 + placement.offsetX);
    centreY = box.top + box.height * (0.5 + placement.offsetY);
    const double extent = (std::fabs(box.width * ux) + std::fabs(box.height * uy)) * placement.scale;
    halfExtent = std::max(extent / 2, 1e-6);
}

double GradientGeometry::PositionAt(double x, double y) const {
    const double dx = x - centreX, dy = y - centreY;
    const double along = dx * ux + dy * uy;
    const double across = -dx * uy + dy * ux;
    double t = 0;
    switch (style) {
    case GradientStyle::kLinear: t = 0.5 + along / (2 * halfExtent); break;
    case GradientStyle::kReflected: t = std::fabs(along) / halfExtent; break;
    case GradientStyle::kRadial: t = std::hypot(dx, dy) / halfExtent; break;
    case GradientStyle::kDiamond: t = (std::fabs(along) + std::fabs(across)) / halfExtent; break;
    case GradientStyle::kAngle: {
        // Clockwise on screen from u: y grows downwards.
        const double turn = std::atan2(across, along) / (2 * std::numbers::pi);
        t = turn < 0 ? turn + 1 : turn;
        break;
    }
    }
    t = std::clamp(t, 0.0, 1.0);
    return reverse ? 1 - t : t;
}
