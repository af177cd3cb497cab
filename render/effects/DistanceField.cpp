#include "render/effects/DistanceField.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Columns are transformed this many side by side: gathered a row of them
// at a time, rather than a cache line per sample.
constexpr std::size_t kColumns = 8;

std::size_t DistanceLineFloats(PlaneRect rect) {
    return (2 * kColumns + 2) * (static_cast<std::size_t>(std::max(rect.width, rect.height)) + 1);
}

namespace {

// Squared distances along a row to its nearest shape sample (whole numbers,
// exact in floats), `far` along a row without any: what the transform below
// gives for a row of 0s and `far`s, in two sweeps.
void RowToShape(const float* coverage, std::size_t n, bool invert, float far, float* d) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t last = kNone;
    for (std::size_t x = 0; x < n; ++x) {
        if ((coverage[x] >= 0.5f) != invert) last = x;
        d[x] = last == kNone ? -1.0f : static_cast<float>(x - last);
    }
    last = kNone;
    for (std::size_t x = n; x-- > 0;) {
        if ((coverage[x] >= 0.5f) != invert) last = x;
        const float after = last == kNone ? -1.0f : static_cast<float>(last - x);
        const float before = d[x];
        const float nearest = before < 0 ? after : (after < 0 ? before : std::min(before, after));
        d[x] = nearest < 0 ? far : nearest * nearest;
    }
}

// Squared distances along one line: f holds 0 at shape samples and a large
// value elsewhere; d receives min over q of (p - q)^2 + f(q).
void Transform1D(const float* f, std::size_t n, float* d, float* v, float* z) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const auto meet = [&](std::size_t q, std::size_t k) {
        const auto vk = static_cast<std::size_t>(v[k]);
        const auto qf = static_cast<float>(q), vf = static_cast<float>(vk);
        return ((f[q] + qf * qf) - (f[vk] + vf * vf)) / (2.0f * (qf - vf));
    };
    std::size_t k = 0;
    v[0] = 0;
    z[0] = -kInfinity;
    z[1] = kInfinity;
    for (std::size_t q = 1; q < n; ++q) {
        float s = meet(q, k);
        while (s <= z[k]) {  // z[0] is minus infinity, so k stops at 0
            --k;
            s = meet(q, k);
        }
        ++k;
        v[k] = static_cast<float>(q);
        z[k] = s;
        z[k + 1] = kInfinity;
    }
    k = 0;
    for (std::size_t q = 0; q < n; ++q) {
        while (z[k + 1] < static_cast<float>(q)) ++k;
        const float delta = static_cast<float>(q) - v[k];
        d[q] = delta * delta + f[static_cast<std::size_t>(v[k])];
    }
}

}  // namespace

void DistanceToShape(const Plane& coverage, bool invert, float limit, Plane& distance, std::span<float> line) {
    const std::size_t width = coverage.rect.width, height = coverage.rect.height;
    const std::size_t n = std::max(width, height);
    if (line.size() < DistanceLineFloats(coverage.rect) || width == 0 || height == 0) return;
    // Farther than any distance asked for, yet small enough that sums stay finite.
    const float far = (limit + 2) * (limit + 2) + static_cast<float>(n * n) * 2;
    float* f = line.data();           // kColumns columns, one after another
    float* d = f + kColumns * n;      // their transforms
    float* v = d + kColumns * n;
    float* z = v + n;  // n + 1 entries
    for (std::size_t y = 0; y < height; ++y) {
        RowToShape(coverage.samples + y * width, width, invert, far, distance.samples + y * width);
    }
    for (std::size_t x = 0; x < width; x += kColumns) {
        const std::size_t columns = std::min(kColumns, width - x);
        for (std::size_t y = 0; y < height; ++y) {
            const float* in = distance.samples + y * width + x;
            for (std::size_t c = 0; c < columns; ++c) f[c * n + y] = in[c];
        }
        for (std::size_t c = 0; c < columns; ++c) Transform1D(f + c * n, height, d + c * n, v, z);
        for (std::size_t y = 0; y < height; ++y) {
            float* out = distance.samples + y * width + x;
            for (std::size_t c = 0; c < columns; ++c) out[c] = std::min(std::sqrt(d[c * n + y]), limit + 1);
        }
    }
}
