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

// Lines (rows or columns) are blurred this many side by side, interleaved
// in the line buffer: each lane's running sum is its own, so the lanes'
// arithmetic is that of one line alone, and the fixed count lets the
// compiler keep the sums in vector registers. The lines are gathered once
// for all three passes, which go from one half of the buffer to the other.
constexpr std::size_t kLanes = 16;

std::size_t BlurLineFloats(PlaneRect rect, double size) {
    const std::size_t n = static_cast<std::size_t>(std::max(rect.width, rect.height));
    return 2 * kLanes * (n + 2 * static_cast<std::size_t>(BlurReach(size))) + 2;
}

namespace {

// kLanes interleaved lines of `count` samples, `pad` samples of the outside
// value before and after them: position p (from -pad) at (p + pad) * kLanes.
struct LaneLines {
    float* samples;
    std::size_t count;
    std::size_t pad;

    float* At(std::size_t position) const { return samples + (position + pad) * kLanes; }
    void FillPadding(float outside) const {
        std::fill(samples, samples + pad * kLanes, outside);
        std::fill(At(count), At(count) + pad * kLanes, outside);
    }
};

// Where the loader picks a function's variant once for the processor,
// the lanes' pass also has one for AVX2 (the same arithmetic, twice as
// wide); elsewhere (the 32-bit Windows build among them) SSE2 serves. Not
// under ThreadSanitizer, whose run time is not up yet when the loader runs
// the variants' choosers (pixels/InterleaveKernels.cpp says the same).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#define PS30_LANES_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PS30_LANES_CLONES
#endif

// One box pass of radius r from `in` to `out` (whose padding stays as it
// is). Sums are doubles, as a line alone would sum them.
PS30_LANES_CLONES void BoxPassLanes(const LaneLines& in, const LaneLines& out, int r) {
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    double sums[kLanes] = {};
    const float* first = in.At(0) - static_cast<std::size_t>(r) * kLanes;
    for (int i = 0; i < 2 * r + 1; ++i) {
        const float* lane = first + static_cast<std::size_t>(i) * kLanes;
        for (std::size_t l = 0; l < kLanes; ++l) sums[l] += lane[l];
    }
    for (std::size_t y = 0; y < in.count; ++y) {
        float* result = out.At(y);
        for (std::size_t l = 0; l < kLanes; ++l) result[l] = static_cast<float>(sums[l]) * scale;
        if (y + 1 == in.count) break;
        const float* enter = in.At(y + r + 1);
        const float* leave = first + y * kLanes;
        for (std::size_t l = 0; l < kLanes; ++l) sums[l] += static_cast<double>(enter[l]) - leave[l];
    }
}

// The passes in turn over lines gathered into `a` (`b` the other half of
// the buffer); the result is in the lines returned.
const LaneLines& BoxPasses(const LaneLines& a, const LaneLines& b, const std::array<int, 3>& radii, float outside) {
    a.FillPadding(outside);
    b.FillPadding(outside);
    const LaneLines* in = &a;
    const LaneLines* out = &b;
    for (const int r : radii) {
        if (r == 0) continue;
        BoxPassLanes(*in, *out, r);
        std::swap(in, out);
    }
    return *in;
}

// Rows `first` to first + lanes of a plane `width` wide, through the lane
// buffers; lanes past the plane's edge hold the outside value.
void BlurRows(float* samples, std::size_t width, std::size_t first, std::size_t lanes, const std::array<int, 3>& radii,
              float outside, const LaneLines& a, const LaneLines& b) {
    float* rows = samples + first * width;
    for (std::size_t x = 0; x < width; ++x) {
        float* lane = a.At(x);
        for (std::size_t l = 0; l < kLanes; ++l) lane[l] = l < lanes ? rows[l * width + x] : outside;
    }
    const LaneLines& result = BoxPasses(a, b, radii, outside);
    for (std::size_t x = 0; x < width; ++x) {
        const float* lane = result.At(x);
        for (std::size_t l = 0; l < lanes; ++l) rows[l * width + x] = lane[l];
    }
}

// Columns `first` to first + lanes of a plane `width` wide and `height` high.
void BlurColumns(float* samples, std::size_t width, std::size_t height, std::size_t first, std::size_t lanes,
                 const std::array<int, 3>& radii, float outside, const LaneLines& a, const LaneLines& b) {
    float* columns = samples + first;
    for (std::size_t y = 0; y < height; ++y) {
        float* lane = a.At(y);
        const float* in = columns + y * width;
        for (std::size_t l = 0; l < kLanes; ++l) lane[l] = l < lanes ? in[l] : outside;
    }
    const LaneLines& result = BoxPasses(a, b, radii, outside);
    for (std::size_t y = 0; y < height; ++y) std::copy(result.At(y), result.At(y) + lanes, columns + y * width);
}

// Whether `runs` runs of `count` samples, `stride` apart, are all 0 (either sign).
bool AllZero(const float* first, std::size_t count, std::size_t stride, std::size_t runs) {
    for (std::size_t r = 0; r < runs; ++r) {
        const float* run = first + r * stride;
        for (std::size_t i = 0; i < count; ++i) {
            if (run[i] != 0.0f) return false;
        }
    }
    return true;
}

}  // namespace

// Each direction takes the passes in turn: a pass sees `outside` beyond the
// plane, as a plane covering the blur's reach around what is read needs.
void BlurPlane(Plane& plane, double size, std::span<float> line) {
    const std::array<int, 3> radii = BoxRadiiForSize(size);
    if (radii[0] == 0 || line.size() < BlurLineFloats(plane.rect, size)) return;
    const std::size_t width = plane.rect.width, height = plane.rect.height;
    const std::size_t pad = static_cast<std::size_t>(radii[0]);
    const std::size_t half = kLanes * (std::max(width, height) + 2 * pad);
    // Lines of 0 in a plane that reads 0 beyond it blur to 0 (every sum 0): they are only set to +0.
    const bool clearOutside = plane.outside == 0;
    const LaneLines rowsA{line.data(), width, pad}, rowsB{line.data() + half, width, pad};
    for (std::size_t y = 0; y < height; y += kLanes) {
        const std::size_t lanes = std::min(kLanes, height - y);
        float* rows = plane.samples + y * width;
        if (clearOutside && AllZero(rows, lanes * width, 0, 1)) {
            std::fill(rows, rows + lanes * width, 0.0f);
            continue;
        }
        BlurRows(plane.samples, width, y, lanes, radii, plane.outside, rowsA, rowsB);
    }
    const LaneLines columnsA{line.data(), height, pad}, columnsB{line.data() + half, height, pad};
    for (std::size_t x = 0; x < width; x += kLanes) {
        const std::size_t lanes = std::min(kLanes, width - x);
        if (clearOutside && AllZero(plane.samples + x, lanes, width, height)) {
            for (std::size_t y = 0; y < height; ++y) std::fill_n(plane.samples + y * width + x, lanes, 0.0f);
            continue;
        }
        BlurColumns(plane.samples, width, height, x, lanes, radii, plane.outside, columnsA, columnsB);
    }
}
