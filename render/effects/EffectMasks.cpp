#include "render/effects/EffectMasks.h"

#include <algorithm>
#include <cmath>

#include "render/effects/BoxBlur.h"
#include "render/effects/DistanceField.h"

std::size_t MaskLineFloats(PlaneRect rect, int reach) {
    const PlaneRect widest{0, 0, std::max(rect.width, rect.height), 1};
    return std::max(BlurLineFloats(widest, reach), DistanceLineFloats(widest));
}

std::int32_t MaskReach(double size) {
    if (!(size > 0)) return 2;
    return static_cast<std::int32_t>(std::ceil(std::min(size, 4096.0))) + 2;
}

namespace {

// `mask`, narrowed to the shape moved by (dx, dy) and grown by `reach`, =
// the coverage (or its complement) moved by (dx, dy).
void Moved(const Plane& coverage, PlaneRect shape, int dx, int dy, std::int32_t reach, bool complement, Plane& mask) {
    mask = mask.Narrowed(shape.Empty() ? shape : shape.Moved(dx, dy).Grown(reach));
    mask.outside = complement ? 1.0f : 0.0f;
    // Per row: the coverage's samples where the moved coverage has them, 0 elsewhere.
    const PlaneRect source = Intersect(coverage.rect.Moved(dx, dy), mask.rect);
    for (std::int32_t y = mask.rect.top; y < mask.rect.Bottom(); ++y) {
        float* row = mask.Row(y);
        const bool seen = !source.Empty() && y >= source.top && y < source.Bottom();
        const std::int32_t from = seen ? source.left - mask.rect.left : mask.rect.width;
        const std::int32_t to = seen ? source.Right() - mask.rect.left : mask.rect.width;
        const float* in = seen ? coverage.Row(y - dy) + (source.left - dx - coverage.rect.left) : nullptr;
        const float clear = complement ? 1 - coverage.outside : coverage.outside;
        std::fill(row, row + from, clear);
        if (complement) {
            for (std::int32_t x = from; x < to; ++x) row[x] = 1 - in[x - from];
        } else {
            std::copy(in, in + (to - from), row + from);
        }
        std::fill(row + to, row + mask.rect.width, clear);
    }
}

// Grows the mask's shape by `radius` pixels, antialiased.
void Grow(Plane& mask, double radius, MaskWork work) {
    if (!(radius > 0)) return;
    Plane distance = work.spare.Narrowed(mask.rect);
    DistanceToShape(mask, false, static_cast<float>(radius) + 1, distance, work.line);
    const std::span<float> samples = mask.All();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = GrownCoverage(samples[i], distance.samples[i], static_cast<float>(radius));
    }
}

// Spread and softness: grown by spread * size, blurred by the rest (softer),
// or fading linearly over the rest with the distance (precise).
void SpreadAndSoften(Plane& mask, bool precise, double spread, double size, MaskWork work) {
    const double grown = spread * size, soft = size - grown;
    if (!precise) {
        Grow(mask, grown, work);
        BlurPlane(mask, soft, work.line);
        return;
    }
    Plane distance = work.spare.Narrowed(mask.rect);
    DistanceToShape(mask, false, static_cast<float>(size) + 1, distance, work.line);
    const std::span<float> samples = mask.All();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double beyond = std::max(0.0, distance.samples[i] - grown);
        const double fade = soft > 0 ? std::clamp(1 - beyond / soft, 0.0, 1.0) : (beyond > 0 ? 0.0 : 1.0);
        samples[i] = std::max(samples[i], static_cast<float>(fade));
    }
}

}  // namespace

void ShadowMask(const Plane& coverage, PlaneRect shape, int dx, int dy, bool inner, double spread, double size,
                Plane& mask, MaskWork work) {
    Moved(coverage, shape, dx, dy, MaskReach(std::max(size, spread * size)), inner, mask);
    SpreadAndSoften(mask, false, spread, size, work);
}

void GlowMask(const Plane& coverage, PlaneRect shape, bool inner, bool precise, double spread, double size, Plane& mask,
              MaskWork work) {
    Moved(coverage, shape, 0, 0, MaskReach(std::max(size, spread * size)), inner, mask);
    SpreadAndSoften(mask, precise, spread, size, work);
}

// The blurred coverage is 0 beyond the shape grown by the blur's reach, so
// the difference of its two moved copies is 0 beyond both copies' rectangles.
void SatinMask(const Plane& coverage, PlaneRect shape, int dx, int dy, double size, bool invert, Plane& mask,
               MaskWork work) {
    Plane blurred = work.spare;
    Moved(coverage, shape, 0, 0, MaskReach(size), false, blurred);
    BlurPlane(blurred, size, work.line);
    mask = mask.Narrowed(Union(blurred.rect.Moved(dx, dy), blurred.rect.Moved(-dx, -dy)));
    mask.outside = invert ? 1.0f : 0.0f;
    for (std::int32_t y = mask.rect.top; y < mask.rect.Bottom(); ++y) {
        float* row = mask.Row(y);
        for (std::int32_t x = mask.rect.left; x < mask.rect.Right(); ++x) {
            const float v = std::fabs(blurred.At(x - dx, y - dy) - blurred.At(x + dx, y + dy));
            row[x - mask.rect.left] = invert ? 1 - v : v;
        }
    }
}

void StrokeMask(const Plane& coverage, PlaneRect shape, bool inside, double size, Plane& mask, MaskWork work) {
    Moved(coverage, shape, 0, 0, MaskReach(size), inside, mask);
    Grow(mask, size, work);
}
