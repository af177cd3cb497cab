/*
 * Coverage is turned into a height surface, and the surface into signed shading. BevelHeights
 * comes first: it blurs the clamped coverage twice and scales it, and BevelShading then reads
 * slopes from neighbouring heights. Both narrow the plane they are given, so the rectangle left on
 * it tells which pixels hold results. The box derived from the clamped size is shared by the blur,
 * the growth of the shape and BevelReach, which must stay in step.
 */
#include "render/effects/BevelSurface.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kMostBevelSize = 250;  // Photoshop's largest

// The lower bound of 1 keeps the box from being narrower than a pixel, so its half width is not
// negative.
double Size(const BevelEffect& bevel) { return std::clamp(bevel.size, 1.0, kMostBevelSize); }

// A box `width` pixels wide centred on each pixel: `whole` full taps each
// side and a last one each side weighted `part`.
struct Box {
    std::int32_t whole = 0;
    float part = 0;
    float width = 1;
    // Counts the weighted end tap even where `part` is 0, since BoxLine reads it regardless.
    std::int32_t Reach() const { return whole + 1; }
};

// A width of 4 gives half 1.5, so whole 1 and part 0.5: the taps 0.5 + 1 + 1 + 1 + 0.5 add up to
// 4.
Box BoxOfWidth(double width) {
    const double half = (width - 1) / 2;
    const double whole = std::floor(half);
    return {static_cast<std::int32_t>(whole), static_cast<float>(half - whole), static_cast<float>(width)};
}

// Blurs `n` samples `stride` apart in place, 0 beyond them; `line` holds n + 2 * reach.
void BoxLine(float* samples, std::size_t n, std::size_t stride, Box box, std::span<float> line) {
    const auto reach = static_cast<std::size_t>(box.Reach());
    float* padded = line.data();
    std::fill(padded, padded + n + 2 * reach, 0.0f);
    // Works from a padded copy, because the results overwrite samples that later taps still need.
    for (std::size_t i = 0; i < n; ++i) padded[reach + i] = samples[i * stride];
    const auto whole = static_cast<std::size_t>(box.whole);
    double sum = 0;  // the full taps around sample 0
    for (std::size_t k = reach - whole; k <= reach + whole; ++k) sum += padded[k];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t centre = reach + i;
        const double ends = padded[centre - reach] + padded[centre + reach];
        samples[i * stride] = static_cast<float>((sum + box.part * ends) / box.width);
        if (i + 1 < n) sum += padded[centre + whole + 1] - padded[centre - whole];
    }
}

void BoxPlane(Plane& plane, Box box, std::span<float> line) {
    const auto width = static_cast<std::size_t>(plane.rect.width), height = static_cast<std::size_t>(plane.rect.height);
    for (std::size_t y = 0; y < height; ++y) BoxLine(plane.samples + y * width, width, 1, box, line);
    for (std::size_t x = 0; x < width; ++x) BoxLine(plane.samples + x, height, width, box, line);
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

bool BevelDrawn(const BevelEffect& bevel) {
    const bool lit = (bevel.highlight.enabled && bevel.highlight.opacity > 0) ||
                     (bevel.shadow.enabled && bevel.shadow.opacity > 0);
    return bevel.enabled && lit && bevel.size > 0 && bevel.depth > 0 && bevel.style == BevelStyle::kInner &&
           bevel.technique == BevelTechnique::kSmooth;
}

// Each of the two blurs looks Reach() pixels away, and the shading's differences need one pixel
// more. For size 4 this is 2 * 2 + 2 = 6.
std::int32_t BevelReach(const BevelEffect& bevel) { return 2 * BoxOfWidth(Size(bevel)).Reach() + 2; }

void BevelHeights(const Plane& coverage, PlaneRect shape, const BevelEffect& bevel, Plane& heights, MaskWork work) {
    const Box box = BoxOfWidth(Size(bevel));
    // Two blurs spread the shape by at most twice the reach; the extra pixel lets the slope fall
    // to flat at the rim.
    heights = heights.Narrowed(shape.Empty() ? shape : shape.Grown(2 * box.Reach() + 1));
    heights.outside = 0;
    const std::size_t longest = static_cast<std::size_t>(std::max(heights.rect.width, heights.rect.height));
    // With too short a line the heights are left empty, the only sign of it the caller gets.
    if (heights.rect.Empty() || work.line.size() < longest + 2 * static_cast<std::size_t>(box.Reach())) {
        heights.rect.width = heights.rect.height = 0;
        return;
    }
    for (std::int32_t y = heights.rect.top; y < heights.rect.Bottom(); ++y) {
        float* row = heights.Row(y);
        for (std::int32_t x = heights.rect.left; x < heights.rect.Right(); ++x) {
            row[x - heights.rect.left] = std::clamp(coverage.At(x, y), 0.0f, 1.0f);
        }
    }
    BoxPlane(heights, box, work.line);
    BoxPlane(heights, box, work.line);
    // Two boxes make a tent whose peak is 1 / size, which is the blurred edge's steepest slope;
    // multiplying by size * depth turns that into `depth`.
    const auto scale = static_cast<float>(Size(bevel) * bevel.depth * (bevel.up ? 1 : -1));
    for (float& h : heights.All()) h *= scale;
}

void BevelShading(const Plane& heights, BevelLight light, PlaneRect within, Plane& shading) {
    shading = shading.Narrowed(Intersect(heights.rect, within));
    shading.outside = 0;
    const double angle = Radians(light.angle), altitude = Radians(std::clamp(light.altitude, 0.0, 90.0));
    const auto lx = static_cast<float>(std::cos(altitude) * std::cos(angle));
    const auto ly = static_cast<float>(-std::cos(altitude) * std::sin(angle));  // rows run down
    const auto lz = static_cast<float>(std::sin(altitude));
    // What each side of the flat surface's lighting spans (none: that side never lit).
    const float above = lz < 1 ? 1 / (1 - lz) : 0.0f, below = lz > 0 ? 1 / lz : 0.0f;
    for (std::int32_t y = shading.rect.top; y < shading.rect.Bottom(); ++y) {
        float* row = shading.Row(y);
        for (std::int32_t x = shading.rect.left; x < shading.rect.Right(); ++x) {
            const float hx = (heights.At(x + 1, y) - heights.At(x - 1, y)) / 2;
            const float hy = (heights.At(x, y + 1) - heights.At(x, y - 1)) / 2;
            float value = 0;
            if (hx != 0 || hy != 0) {
                // The normal (-hx, -hy, 1), brought to unit length, is dotted with the light, less
                // the flat value. With light from angle 180 at altitude 30 and hx = 1, this is
                // (0.5 + 0.866) / 1.414 - 0.5 = 0.466, and `above` = 2 makes it a highlight of
                // about 0.93.
                const float change = (lz - hx * lx - hy * ly) / std::sqrt(hx * hx + hy * hy + 1) - lz;
                value = std::clamp(change * (change > 0 ? above : below), -1.0f, 1.0f);
            }
            row[x - shading.rect.left] = value;
        }
    }
}
