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

AxisPlace PlaceOnAxis(double value, float low, float high, int size) {
    double x = (value - low) / (high - low) * (size - 1);
    if (!(x > 0)) x = 0;  // NaN as the first point
    if (x > size - 1) x = size - 1;
    const int index = std::min(static_cast<int>(x), size - 2);
    return {index, x - index};
}

}  // namespace

ColourLookupKernel::ColourLookupKernel(const ColourLookupAdjustment& settings, ColourSpace, bool)
    : settings_(settings) {}

void ColourLookupKernel::Apply(double* colour) const {
    const int size = settings_.size;
    if (size < 2) return;
    const std::size_t n = static_cast<std::size_t>(size);
    if (settings_.table.size() != n * n * n * 3) return;
    AxisPlace at[3];
    for (int c = 0; c < 3; ++c) at[c] = PlaceOnAxis(colour[c], settings_.domainLow[c], settings_.domainHigh[c], size);
    const std::size_t step[3] = {3, 3 * n, 3 * n * n};
    const float* base = settings_.table.data() + at[0].index * step[0] + at[1].index * step[1] + at[2].index * step[2];
    for (int c = 0; c < 3; ++c) {
        double value = 0;
        for (int corner = 0; corner < 8; ++corner) {
            double weight = 1;
            std::size_t offset = 0;
            for (int axis = 0; axis < 3; ++axis) {
                const bool far = (corner >> axis & 1) != 0;
                weight *= far ? at[axis].fraction : 1 - at[axis].fraction;
                if (far) offset += step[axis];
            }
            value += weight * base[offset + c];
        }
        colour[c] = value;
    }
}
