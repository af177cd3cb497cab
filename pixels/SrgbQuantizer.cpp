#include "pixels/SrgbQuantizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "document/BigEndian.h"

namespace {

constexpr double kLinearLimit = 0.0031308;

// Buckets cover [2^-9, 1), where the curve's power part lies (the linear
// part ends at 0.0031308 > 2^-9): 4096 per octave, by the top 12 mantissa
// bits, so that a bucket spans at most a few levels of 65535.
constexpr int kBucketShift = 40;
constexpr std::uint64_t kFirstBucketKey = std::uint64_t{1023 - 9} << 12;
constexpr std::size_t kBuckets = 9 * 4096;
// The most levels one bucket spans (6 at 65535, near 1).
constexpr std::uint32_t kMaximumSpan = 8;

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }
double FromBits(std::uint64_t u) { return std::bit_cast<double>(u); }

// The level of the power part at the double whose bits are u.
std::uint32_t PowerLevel(std::uint64_t u, std::uint32_t maximum) {
    return LinearLevel(1.055 * std::pow(FromBits(u), 1.0 / 2.4) - 0.055, maximum);
}

// The smallest u in (known bad, good] with PowerLevel(u) >= level: galloping
// from an estimate, then halving. PowerLevel(bad) < level <= PowerLevel(good).
std::uint64_t FirstAtLevel(std::uint32_t level, std::uint32_t maximum, std::uint64_t bad, std::uint64_t good) {
    const double target = (level - 0.5) / maximum;
    const std::uint64_t estimate = std::clamp(Bits(std::pow((target + 0.055) / 1.055, 2.4)), bad + 1, good);
    std::uint64_t step = 1;
    if (PowerLevel(estimate, maximum) >= level) {
        good = estimate;
        while (good - bad > step && PowerLevel(good - step, maximum) >= level) {
            good -= step;
            step *= 2;
        }
        if (good - bad > step) bad = good - step;
    } else {
        bad = estimate;
        while (good - bad > step && PowerLevel(bad + step, maximum) < level) {
            bad += step;
            step *= 2;
        }
        if (good - bad > step) good = bad + step;
    }
    while (good - bad > 1) {
        const std::uint64_t middle = bad + (good - bad) / 2;
        (PowerLevel(middle, maximum) >= level ? good : bad) = middle;
    }
    return good;
}

double FloatAt(const std::uint8_t* bigEndian) { return std::bit_cast<float>(LoadUInt32BE(bigEndian)); }

std::uint16_t WideSample(double x, const SrgbQuantizer* curve) {
    return static_cast<std::uint16_t>(curve ? curve->Level(x) : LinearLevel(x, 65535));
}

}  // namespace

std::unique_ptr<SrgbQuantizer> SrgbQuantizer::Make(std::uint32_t maximum) {
    const std::uint64_t linearEnd = Bits(kLinearLimit);
    const std::uint64_t one = Bits(1.0);
    const std::uint32_t firstPowerLevel = PowerLevel(linearEnd + 1, maximum);
    const std::uint32_t levelOfOne = PowerLevel(one, maximum);
    const std::size_t count = levelOfOne - firstPowerLevel;

    // Thresholds are followed by a bucket's widest span of infinities, so that
    // every bucket compares against the same number of them.
    std::unique_ptr<double[]> thresholds(new (std::nothrow) double[count + kMaximumSpan]);
    std::unique_ptr<std::uint32_t[]> bucketStarts(new (std::nothrow) std::uint32_t[kBuckets + 1]);
    if (!thresholds || !bucketStarts) return nullptr;
    std::uint64_t below = linearEnd + 1;  // PowerLevel(below) is below the level searched
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t first = FirstAtLevel(firstPowerLevel + 1 + static_cast<std::uint32_t>(i), maximum, below, one);
        thresholds[i] = FromBits(first);
        below = first - 1;
    }
    std::fill(&thresholds[count], &thresholds[count] + kMaximumSpan, std::numeric_limits<double>::infinity());
    std::uint32_t span = 0;
    for (std::size_t b = 0; b <= kBuckets; ++b) {
        const double start = FromBits((kFirstBucketKey + b) << kBucketShift);
        bucketStarts[b] = static_cast<std::uint32_t>(std::upper_bound(&thresholds[0], &thresholds[count], start) - &thresholds[0]);
        if (b > 0) span = std::max(span, bucketStarts[b] - bucketStarts[b - 1]);
    }
    if (span > kMaximumSpan) return nullptr;  // cannot happen for maxima up to 65535
    return std::unique_ptr<SrgbQuantizer>(new (std::nothrow) SrgbQuantizer(
        maximum, firstPowerLevel, levelOfOne, span, std::move(thresholds), std::move(bucketStarts)));
}

SrgbQuantizer::SrgbQuantizer(std::uint32_t maximum, std::uint32_t firstPowerLevel, std::uint32_t levelOfOne,
                             std::uint32_t span, std::unique_ptr<double[]> thresholds,
                             std::unique_ptr<std::uint32_t[]> bucketStarts)
    : maximum_(maximum),
      firstPowerLevel_(firstPowerLevel),
      levelOfOne_(levelOfOne),
      span_(span),
      thresholds_(std::move(thresholds)),
      bucketStarts_(std::move(bucketStarts)) {}

SrgbQuantizer::~SrgbQuantizer() = default;

std::uint32_t SrgbQuantizer::Level(double x) const {
    if (x <= kLinearLimit) return LinearLevel(12.92 * x, maximum_);
    if (x >= 1.0) return levelOfOne_;
    // The levels below the bucket, and those of its span that x reaches: the
    // thresholds past the span are above x, so the same count of comparisons
    // for every x (no branch to mispredict) gives the answer.
    const std::uint32_t below = bucketStarts_[(Bits(x) >> kBucketShift) - kFirstBucketKey];
    const double* span = thresholds_.get() + below;
    std::uint32_t reached = 0;
    for (std::uint32_t k = 0; k < span_; ++k) reached += span[k] <= x ? 1u : 0u;
    return firstPowerLevel_ + below + reached;
}

void FloatRowToWide(const std::uint8_t* floats, std::size_t count, const SrgbQuantizer* curve, std::uint16_t* samples) {
    for (std::size_t i = 0; i < count; ++i) samples[i] = WideSample(UnitInterval(FloatAt(floats + 4 * i)), curve);
}

void UnmattedFloatRowToWide(const std::uint8_t* floats, const std::uint8_t* alphaFloats, std::size_t count,
                            const SrgbQuantizer* curve, std::uint16_t* samples) {
    for (std::size_t i = 0; i < count; ++i) {
        const double a = UnitInterval(FloatAt(alphaFloats + 4 * i));
        const double c = UnitInterval(FloatAt(floats + 4 * i));
        samples[i] = WideSample(a > 0.0 ? UnitInterval((c + a - 1.0) / a) : 0.0, curve);
    }
}
