#include "render/effects/GradientRamp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/adjustments/LightCurve.h"

double MidpointMix(double s, double midpoint) {
    s = std::clamp(s, 0.0, 1.0);
    const double m = std::clamp(midpoint, 0.001, 0.999);
    return s < m ? 0.5 * s / m : 0.5 + 0.5 * (s - m) / (1 - m);
}

double SmoothStopValue(std::span<const double> locations, std::span<const double> values, std::size_t i, double mix,
                       double smoothness) {
    const std::size_t n = values.size();
    const double linear = values[i] + mix * (values[i + 1] - values[i]);
    if (!(smoothness > 0)) return linear;
    const auto secant = [&](std::size_t a, std::size_t b) {
        const double span = locations[b] - locations[a];
        return span > 0 ? (values[b] - values[a]) / span : 0.0;
    };
    // Between stops, the slope of the parabola through the stop and its two
    // neighbours (their slopes weighted by the far side's span); at the first
    // and the last stop, half the slope to its neighbour.
    const auto tangent = [&](std::size_t k) {
        if (k == 0) return 0.5 * secant(0, 1);
        if (k + 1 >= n) return 0.5 * secant(n - 2, n - 1);
        const double before = locations[k] - locations[k - 1], after = locations[k + 1] - locations[k];
        const double span = before + after;
        if (!(span > 0)) return 0.0;
        return (after * secant(k - 1, k) + before * secant(k, k + 1)) / span;
    };
    const double d = locations[i + 1] - locations[i];
    const double h = mix, h2 = h * h, h3 = h2 * h;
    const double cubic = (2 * h3 - 3 * h2 + 1) * values[i] + (h3 - 2 * h2 + h) * d * tangent(i) +
                         (3 * h2 - 2 * h3) * values[i + 1] + (h3 - h2) * d * tangent(i + 1);
    const double held = std::clamp(cubic, std::min(values[i], values[i + 1]), std::max(values[i], values[i + 1]));
    return (1 - smoothness) * linear + smoothness * held;
}

bool DrawsInterpolation(GradientInterpolation method, const ColourTarget& target) {
    if (method == GradientInterpolation::kClassic) return true;
    // Linear light is known for the sRGB-encoded samples of RGB and gray documents.
    return method == GradientInterpolation::kLinear && !target.lab && target.space != ColourSpace::Cmyk;
}

GradientRamp::GradientRamp(const GradientDefinition& gradient, const ColourTarget& target)
    : smoothness_(DrawsInterpolation(gradient.interpolation, target) ? gradient.smoothness : 0),
      linearLight_(gradient.interpolation == GradientInterpolation::kLinear && target.depth != 32 &&
                   DrawsInterpolation(gradient.interpolation, target)) {
    const int channels = ColourChannelsOf(target.space);
    for (const ColourStop& stop : gradient.colours) {
        ColourSamples colour = ToDocumentColour(stop.colour, target);
        if (linearLight_) {
            for (int c = 0; c < channels; ++c) colour[c] = static_cast<float>(SrgbToLinear(colour[c]));
        }
        colourLocations_.push_back(stop.location);
        colourMidpoints_.push_back(stop.midpoint);
        for (int c = 0; c < 4; ++c) channels_[c].push_back(colour[c]);
    }
    for (const OpacityStop& stop : gradient.opacities) {
        opacityLocations_.push_back(stop.location);
        opacityMidpoints_.push_back(stop.midpoint);
        opacities_.push_back(stop.opacity);
    }
}

namespace {

// The stop pair around t: the index of the first, and how far along to the next.
std::size_t Bracket(const std::vector<double>& locations, double t, double& s) {
    std::size_t i = 0;
    while (i + 2 < locations.size() && t > locations[i + 1]) ++i;
    const double span = locations[i + 1] - locations[i];
    s = span > 0 ? (t - locations[i]) / span : (t >= locations[i + 1] ? 1.0 : 0.0);
    return i;
}

}  // namespace

void GradientRamp::At(double t, ColourSamples& colour, float& opacity) const {
    colour = {0, 0, 0, 0};
    opacity = 1;
    if (colourLocations_.size() == 1) {
        for (int c = 0; c < 4; ++c) colour[c] = static_cast<float>(channels_[c][0]);
    }
    if (colourLocations_.size() >= 2) {
        double s = 0;
        const std::size_t i = Bracket(colourLocations_, t, s);
        const double mix = MidpointMix(s, colourMidpoints_[i]);
        for (int c = 0; c < 4; ++c) {
            const double value = SmoothStopValue(colourLocations_, channels_[c], i, mix, smoothness_);
            colour[c] = static_cast<float>(linearLight_ ? LinearToSrgb(std::clamp(value, 0.0, 1.0)) : value);
        }
    }
    if (opacityLocations_.size() == 1) opacity = static_cast<float>(opacities_[0]);
    if (opacityLocations_.size() >= 2) {
        double s = 0;
        const std::size_t i = Bracket(opacityLocations_, t, s);
        const double mix = MidpointMix(s, opacityMidpoints_[i]);
        opacity = static_cast<float>(SmoothStopValue(opacityLocations_, opacities_, i, mix, smoothness_));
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
    SnapEndsToPixels();
}

// The gradient's ends fall on whole pixels (the pixel holding each): on a
// small box this turns the gradient, as a 30 degree one on 4 x 4 pixels
// runs corner to corner. A linear gradient spans its two snapped ends, the
// others run from the centre to the snapped end.
void GradientGeometry::SnapEndsToPixels() {
    // A hair of tolerance: the sine of 180 degrees is not quite 0.
    const auto pixel = [](double at) { return std::floor(at + 1e-9); };
    const double endX = pixel(centreX + ux * halfExtent), endY = pixel(centreY + uy * halfExtent);
    double fromX = centreX, fromY = centreY;
    if (style == GradientStyle::kLinear) {
        const double startX = pixel(centreX - ux * halfExtent), startY = pixel(centreY - uy * halfExtent);
        fromX = (startX + endX) / 2;
        fromY = (startY + endY) / 2;
    }
    const double length = std::hypot(endX - fromX, endY - fromY);
    if (!(length > 1e-6)) return;  // shorter than a pixel: left as measured
    ux = (endX - fromX) / length;
    uy = (endY - fromY) / length;
    centreX = fromX;
    centreY = fromY;
    halfExtent = length;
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
