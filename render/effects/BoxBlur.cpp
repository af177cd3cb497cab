#include "render/effects/BoxBlur.h"

#include <algorithm>
#include <cmath>

std::array<int, 3> BoxRadiiForSize(double size) {
    if (!(size > 0)) return {0, 0, 0};
    const int total = static_cast<int>(std::ceil(std::min(size, 4096.0)));
    // Three passes whose radii sum to the reach, the larger ones first.
    const int base = total / 3, extra = total % 3;
    return {base + (extra > 0), base + (extra > 1), base};
}

int BlurReach(double size) {
    const std::array<int, 3> radii = BoxRadiiForSize(size);
    return radii[0] + radii[1] + radii[2];
}

// Columns are blurred this many side by side, so that each row of them is
// read once per pass (a column alone would touch a cache line per sample).
constexpr std::size_t kLanes = 16;

std::size_t BlurLineFloats(PlaneRect rect, double size) {
    return kLanes * (static_cast<std::size_t>(std::max(rect.width, rect.height)) + 2 * BlurReach(size)) + 2;
}

namespace {

// One box pass of radius r over `count` samples at `stride`, values before
// and after them being `outside`; `padded` holds count + 2r floats.
void BoxPass(float* samples, std::size_t count, std::size_t stride, int r, float outside, float* padded) {
    if (r == 0) return;
    const std::size_t width = count + 2 * static_cast<std::size_t>(r);
    for (std::size_t i = 0; i < width; ++i) {
        const bool inside = i >= static_cast<std::size_t>(r) && i < count + r;
        padded[i] = inside ? samples[(i - r) * stride] : outside;
    }
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    double sum = 0;
    for (int i = 0; i < 2 * r + 1; ++i) sum += padded[i];
    for (std::size_t i = 0; i < count; ++i) {
        samples[i * stride] = static_cast<float>(sum) * scale;
        if (i + 1 < count) sum += static_cast<double>(padded[i + 2 * r + 1]) - padded[i];
    }
}

// The same down `lanes` neighbouring columns from `first` at once (rows
// `width` apart); `padded` holds (count + 2r) * lanes floats.
void BoxPassColumns(float* samples, std::size_t count, std::size_t width, std::size_t first, std::size_t lanes, int r,
                    float outside, float* padded) {
    if (r == 0) return;
    const std::size_t rows = count + 2 * static_cast<std::size_t>(r);
    for (std::size_t i = 0; i < rows; ++i) {
        const bool inside = i >= static_cast<std::size_t>(r) && i < count + r;
        const float* in = samples + (i - r) * width + first;
        for (std::size_t l = 0; l < lanes; ++l) padded[i * lanes + l] = inside ? in[l] : outside;
    }
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    double sums[kLanes] = {};
    for (int i = 0; i < 2 * r + 1; ++i) {
        for (std::size_t l = 0; l < lanes; ++l) sums[l] += padded[i * lanes + l];
    }
    for (std::size_t y = 0; y < count; ++y) {
        float* out = samples + y * width + first;
        for (std::size_t l = 0; l < lanes; ++l) out[l] = static_cast<float>(sums[l]) * scale;
        if (y + 1 == count) break;
        const float* enter = padded + (y + 2 * r + 1) * lanes;
        const float* leave = padded + y * lanes;
        for (std::size_t l = 0; l < lanes; ++l) sums[l] += static_cast<double>(enter[l]) - leave[l];
    }
}

}  // namespace

// Each direction takes the passes in turn: a pass sees `outside` beyond the
// plane, as a plane covering the blur's reach around what is read needs.
void BlurPlane(Plane& plane, double size, std::span<float> line) {
    const std::array<int, 3> radii = BoxRadiiForSize(size);
    if (radii[0] == 0 || line.size() < BlurLineFloats(plane.rect, size)) return;
    const std::size_t width = plane.rect.width, height = plane.rect.height;
    for (const int r : radii) {
        for (std::size_t y = 0; y < height; ++y) BoxPass(plane.samples + y * width, width, 1, r, plane.outside, line.data());
    }
    for (const int r : radii) {
        for (std::size_t x = 0; x < width; x += kLanes) {
            BoxPassColumns(plane.samples, height, width, x, std::min(kLanes, width - x), r, plane.outside, line.data());
        }
    }
}
