#include "render/effects/DistanceField.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::size_t DistanceLineFloats(PlaneRect rect) {
    return 4 * (static_cast<std::size_t>(std::max(rect.width, rect.height)) + 1);
}

namespace {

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
    float* f = line.data();
    float* d = f + n;
    float* v = d + n;
    float* z = v + n;  // n + 1 entries
    for (std::size_t y = 0; y < height; ++y) {
        const float* in = coverage.samples + y * width;
        for (std::size_t x = 0; x < width; ++x) f[x] = ((in[x] >= 0.5f) != invert) ? 0.0f : far;
        Transform1D(f, width, distance.samples + y * width, v, z);
    }
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t y = 0; y < height; ++y) f[y] = distance.samples[y * width + x];
        Transform1D(f, height, d, v, z);
        for (std::size_t y = 0; y < height; ++y) {
            distance.samples[y * width + x] = std::min(std::sqrt(d[y]), limit + 1);
        }
    }
}
