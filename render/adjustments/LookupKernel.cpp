#include "render/adjustments/LookupKernel.h"

#include <algorithm>
#include <cstddef>

namespace {

// Where a channel falls on its axis: the cell's first point and the fraction
// of the way to the next.
struct AxisPlace {
    int index;
    double fraction;
};

AxisPlace PlaceOnAxis(double value, double low, double scale, int size) {
    double x = (value - low) * scale;
    if (!(x > 0)) x = 0;  // NaN as the first point
    if (x > size - 1) x = size - 1;
    const int index = std::min(static_cast<int>(x), size - 2);
    return {index, x - index};
}

}  // namespace

ColourLookupKernel::ColourLookupKernel(const ColourLookupAdjustment& settings, ColourSpace, bool)
    : settings_(settings) {
    for (int c = 0; c < 3; ++c) {
        low_[c] = settings.domainLow[c];
        scale_[c] = (settings.size - 1) / (static_cast<double>(settings.domainHigh[c]) - settings.domainLow[c]);
    }
}

void ColourLookupKernel::Apply(double* colour) const {
    const int size = settings_.size;
    if (size < 2) return;
    const std::size_t n = static_cast<std::size_t>(size);
    if (settings_.table.size() != n * n * n * 3) return;
    AxisPlace at[3];
    for (int c = 0; c < 3; ++c) at[c] = PlaceOnAxis(colour[c], low_[c], scale_[c], size);
    const std::size_t step[3] = {3, 3 * n, 3 * n * n};
    const float* base = settings_.table.data() + at[0].index * step[0] + at[1].index * step[1] + at[2].index * step[2];
    // Along red on the cell's four red edges, then along green, then blue.
    const auto lerp = [](double from, double to, double t) { return from + (to - from) * t; };
    const double fr = at[0].fraction, fg = at[1].fraction, fb = at[2].fraction;
    const float* p00 = base;
    const float* p10 = base + step[1];
    const float* p01 = base + step[2];
    const float* p11 = base + step[1] + step[2];
    for (int c = 0; c < 3; ++c) {
        const double e00 = lerp(p00[c], p00[step[0] + c], fr), e10 = lerp(p10[c], p10[step[0] + c], fr);
        const double e01 = lerp(p01[c], p01[step[0] + c], fr), e11 = lerp(p11[c], p11[step[0] + c], fr);
        colour[c] = lerp(lerp(e00, e10, fg), lerp(e01, e11, fg), fb);
    }
}
