#include "render/effects/EffectMasks.h"

#include <algorithm>
#include <cmath>

#include "render/effects/BoxBlur.h"
#include "render/effects/DistanceField.h"

std::size_t MaskLineFloats(PlaneRect rect, int reach) {
    const PlaneRect widest{0, 0, std::max(rect.width, rect.height), 1};
    return std::max(BlurLineFloats(widest, reach), DistanceLineFloats(widest));
}

namespace {

// `mask` = the coverage (or its complement) moved by (dx, dy).
void Moved(const Plane& coverage, int dx, int dy, bool complement, Plane& mask) {
    mask.outside = complement ? 1.0f : 0.0f;
    for (std::int32_t y = mask.rect.top; y < mask.rect.Bottom(); ++y) {
        float* row = mask.Row(y);
        for (std::int32_t x = mask.rect.left; x < mask.rect.Right(); ++x) {
            const float a = coverage.At(x - dx, y - dy);
            row[x - mask.rect.left] = complement ? 1 - a : a;
        }
    }
}

// Grows the mask's shape by `radius` pixels, antialiased.
void Grow(Plane& mask, double radius, MaskWork work) {
    if (!(radius > 0)) return;
    DistanceToShape(mask, false, static_cast<float>(radius) + 1, work.spare, work.line);
    const std::span<float> samples = mask.All();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = GrownCoverage(samples[i], work.spare.samples[i], static_cast<float>(radius));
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
    DistanceToShape(mask, false, static_cast<float>(size) + 1, work.spare, work.line);
    const std::span<float> samples = mask.All();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double beyond = std::max(0.0, work.spare.samples[i] - grown);
        const double fade = soft > 0 ? std::clamp(1 - beyond / soft, 0.0, 1.0) : (beyond > 0 ? 0.0 : 1.0);
        samples[i] = std::max(samples[i], static_cast<float>(fade));
    }
}

}  // namespace

void ShadowMask(const Plane& coverage, int dx, int dy, bool inner, double spread, double size, Plane& mask,
                MaskWork work) {
    Moved(coverage, dx, dy, inner, mask);
    SpreadAndSoften(mask, false, spread, size, work);
}

void GlowMask(const Plane& coverage, bool inner, bool precise, double spread, double size, Plane& mask,
              MaskWork work) {
    Moved(coverage, 0, 0, inner, mask);
    SpreadAndSoften(mask, precise, spread, size, work);
}

void SatinMask(const Plane& coverage, int dx, int dy, double size, bool invert, Plane& mask, MaskWork work) {
    Moved(coverage, 0, 0, false, work.spare);
    work.spare.outside = 0;
    BlurPlane(work.spare, size, work.line);
    mask.outside = invert ? 1.0f : 0.0f;
    for (std::int32_t y = mask.rect.top; y < mask.rect.Bottom(); ++y) {
        float* row = mask.Row(y);
        for (std::int32_t x = mask.rect.left; x < mask.rect.Right(); ++x) {
            const float v = std::fabs(work.spare.At(x - dx, y - dy) - work.spare.At(x + dx, y + dy));
            row[x - mask.rect.left] = invert ? 1 - v : v;
        }
    }
}

void StrokeMask(const Plane& coverage, bool inside, double size, Plane& mask, MaskWork work) {
    Moved(coverage, 0, 0, inside, mask);
    Grow(mask, size, work);
}
