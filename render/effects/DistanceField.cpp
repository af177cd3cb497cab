#include "render/effects/DistanceField.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// sums = min(sums, square + row), four samples at a time where SSE2 is
// there (every x86 build): _mm_min_ps(a, b) is a < b ? a : b, std::min(b, a)
// exactly, NaNs included.
void MinOfShifted(float* sums, const float* row, float square, std::size_t width) {
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128 squares = _mm_set1_ps(square);
    for (; x + 4 <= width; x += 4) {
        const __m128 candidate = _mm_add_ps(squares, _mm_loadu_ps(row + x));
        _mm_storeu_ps(sums + x, _mm_min_ps(candidate, _mm_loadu_ps(sums + x)));
    }
#endif
    for (; x < width; ++x) sums[x] = std::min(sums[x], square + row[x]);
}

// out = min(sqrt(sums), most), the same way.
void ClampedRoots(const float* sums, float* out, float most, std::size_t width) {
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128 mosts = _mm_set1_ps(most);
    for (; x + 4 <= width; x += 4) _mm_storeu_ps(out + x, _mm_min_ps(mosts, _mm_sqrt_ps(_mm_loadu_ps(sums + x))));
#endif
    for (; x < width; ++x) out[x] = std::min(std::sqrt(sums[x]), most);
}

// What a row holds after the rows' part: no shape pixel (every value `far`),
// only shape pixels (every value 0), or both. The minimums of a row of one
// value and shifted copies of it are that value, and a row of 0s, or one
// whose rows within reach are all `far`, has its distances known (0, and
// the limit + 1): those rows are not worked through.
// Kept as floats, in the caller's line of floats.
constexpr float kRowFar = 0, kRowShape = 1, kRowMixed = 2;

// Only distances up to the limit + 1 are kept: within `reach` rows a
// pixel's nearest shape pixel is found by trying each row (the same
// minimum the transform finds, in whole numbers exact in floats), row
// against row, as vectors. Rows already overwritten are kept in `ring`
// (`reach` rows), the minimum of a row made in `sums` (one row).
void ColumnsWithinReach(Plane& distance, const float* kinds, std::size_t reach, float limit, float* ring,
                        float* sums) {
    const std::size_t width = distance.rect.width, height = distance.rect.height;
    const auto rowOf = [&](std::size_t q, std::size_t p) {
        return q < p ? ring + (q % reach) * width : distance.samples + q * width;
    };
    const auto farAround = [&](std::size_t p) {
        const std::size_t first = p >= reach ? p - reach : 0, last = std::min(height - 1, p + reach);
        for (std::size_t q = first; q <= last; ++q) {
            if (kinds[q] != kRowFar) return false;
        }
        return true;
    };
    for (std::size_t p = 0; p < height; ++p) {
        float* row = distance.samples + p * width;
        if (kinds[p] == kRowShape || farAround(p)) {
            const float known = kinds[p] == kRowShape ? 0.0f : limit + 1;
            std::copy(row, row + width, ring + (p % reach) * width);
            std::fill(row, row + width, known);
            continue;
        }
        std::copy(row, row + width, sums);
        for (std::size_t k = 1; k <= reach; ++k) {
            const auto square = static_cast<float>(k * k);
            if (k <= p) MinOfShifted(sums, rowOf(p - k, p), square, width);
            if (p + k < height) MinOfShifted(sums, rowOf(p + k, p), square, width);
        }
        std::copy(row, row + width, ring + (p % reach) * width);
        ClampedRoots(sums, row, limit + 1, width);
    }
}

// The rows' part the same way: squared distances to the nearest shape
// pixel within `reach` (`far` where there is none, the same for the
// columns as the distance it stands for: farther than the limit + 1).
void RowsWithinReach(const Plane& coverage, bool invert, std::size_t reach, float far, Plane& distance, float* shape,
                     float* kinds) {
    const std::size_t width = coverage.rect.width, height = coverage.rect.height;
    for (std::size_t y = 0; y < height; ++y) {
        const float* in = coverage.samples + y * width;
        std::size_t inShape = 0;
        for (std::size_t x = 0; x < width; ++x) {
            const bool isShape = (in[x] >= 0.5f) != invert;
            shape[x] = isShape ? 0.0f : far;
            inShape += isShape ? 1 : 0;
        }
        float* out = distance.samples + y * width;
        std::copy(shape, shape + width, out);
        kinds[y] = inShape == 0 ? kRowFar : inShape == width ? kRowShape : kRowMixed;
        if (kinds[y] != kRowMixed) continue;
        for (std::size_t k = 1; k <= reach && k < width; ++k) {
            const auto square = static_cast<float>(k * k);
            MinOfShifted(out + k, shape, square, width - k);
            MinOfShifted(out, shape + k, square, width - k);
        }
    }
}

// The largest reach ColumnsWithinReach is used for; and the tallest plane,
// below which every sum the transform forms is a whole number exact in a
// float, so that both find the same minimum.
constexpr std::size_t kMostWindowReach = 16;
constexpr std::size_t kMostWindowHeight = 2048;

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
    // Pixels farther than the limit + 1 cannot hold a nearer shape pixel.
    const float window = limit + 1;
    if (window >= 1 && window < static_cast<float>(kMostWindowReach + 1) && height <= kMostWindowHeight) {
        const auto reach = static_cast<std::size_t>(window);
        // The rows' kinds after the ring and the row of sums, in the line's floats.
        float* kinds = f + (reach + 1) * width;
        RowsWithinReach(coverage, invert, reach, far, distance, f, kinds);
        ColumnsWithinReach(distance, kinds, reach, limit, f, f + reach * width);
        return;
    }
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
