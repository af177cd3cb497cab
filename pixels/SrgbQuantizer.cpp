/*
 * Builds the tables behind the curve quantizer and turns rows of big-endian floats into 16-bit
 * samples with it. Make searches the bit patterns of doubles for the exact point where each level
 * begins, each search starting just below the previous result, then records a chord of the curve
 * for each bucket. Level reads both tables: the chord gives an estimate and the thresholds settle
 * it. The row functions clamp their values before they ask for a level.
 */
#include "pixels/SrgbQuantizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "document/BigEndian.h"

namespace {

// Patterns of positive doubles sort as their values do, so adding 1 gives the next double and a
// search can halve integers.
std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }
double FromBits(std::uint64_t u) { return std::bit_cast<double>(u); }

// m × s(x) + 0.5 on the power part, before rounding down.
double PowerCurve(double x, std::uint32_t maximum) {
    return static_cast<double>(maximum) * (1.055 * std::pow(x, 1.0 / 2.4) - 0.055) + 0.5;
}

// The level of the power part at the double whose bits are u.
std::uint32_t PowerLevel(std::uint64_t u, std::uint32_t maximum) {
    return LinearLevel(1.055 * std::pow(FromBits(u), 1.0 / 2.4) - 0.055, maximum);
}

// The smallest u in (known bad, good] with PowerLevel(u) >= level: galloping
// from an estimate, then halving. PowerLevel(bad) < level <= PowerLevel(good).
std::uint64_t FirstAtLevel(std::uint32_t level, std::uint32_t maximum, std::uint64_t bad, std::uint64_t good) {
    const double target = (level - 0.5) / maximum;
    // Inverts the curve where the level begins: for level 128 of 255, target is 0.5 and the
    // estimate about 0.214. The clamp keeps rounding from taking it out of the bracket.
    const std::uint64_t estimate = std::clamp(Bits(std::pow((target + 0.055) / 1.055, 2.4)), bad + 1, good);
    std::uint64_t step = 1;
    if (PowerLevel(estimate, maximum) >= level) {
        good = estimate;
        while (good - bad > step && PowerLevel(good - step, maximum) >= level) {
            good -= step;
            step *= 2;
        }
        // If the last probe fell short of the level, it becomes the new bad end; otherwise the
        // bracket was already within one step and bad stands.
        if (good - bad > step) bad = good - step;
    } else {
        bad = estimate;
        while (good - bad > step && PowerLevel(bad + step, maximum) < level) {
            bad += step;
            step *= 2;
        }
        if (good - bad > step) good = bad + step;
    }
    // Each halving keeps bad below the level and good at or above it, so once they are adjacent
    // good is the first double of the level.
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

    // Two entries past the level of 1, so that an estimate one level too high
    // still finds the threshold above it.
    const std::size_t entries = std::size_t{levelOfOne} + 3;
    std::unique_ptr<double[]> thresholds(new (std::nothrow) double[entries]);
    std::unique_ptr<double[]> chords(new (std::nothrow) double[2 * (kPowerBuckets + 1)]);
    if (!thresholds || !chords) return nullptr;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Minus infinity stops Level from stepping down here; with maximum 255 this covers levels 0 to
    // 10.
    std::fill(&thresholds[0], &thresholds[firstPowerLevel] + 1, -kInfinity);
    std::uint64_t below = linearEnd + 1;  // PowerLevel(below) is below the level searched
    for (std::uint32_t level = firstPowerLevel + 1; level <= levelOfOne; ++level) {
        const std::uint64_t first = FirstAtLevel(level, maximum, below, one);
        thresholds[level] = FromBits(first);
        below = first - 1;
    }
    std::fill(&thresholds[levelOfOne] + 1, &thresholds[0] + entries, kInfinity);
    for (std::int64_t b = 0; b < kPowerBuckets; ++b) {
        // Shifting a key back gives the first double of its bucket; the last bucket's end is
        // exactly 1.0.
        const double start = FromBits(static_cast<std::uint64_t>(kFirstBucketKey + b) << kBucketShift);
        const double end = FromBits(static_cast<std::uint64_t>(kFirstBucketKey + b + 1) << kBucketShift);
        const double rise = PowerCurve(end, maximum) - PowerCurve(start, maximum);
        chords[2 * b] = PowerCurve(start, maximum);
        chords[2 * b + 1] = rise / (end - start);
    }
    // The added half keeps truncation at the level of 1, clear of rounding error.
    chords[2 * kPowerBuckets] = levelOfOne + 0.5;
    chords[2 * kPowerBuckets + 1] = 0.0;
    return std::unique_ptr<SrgbQuantizer>(
        new (std::nothrow) SrgbQuantizer(maximum, std::move(thresholds), std::move(chords)));
}

SrgbQuantizer::SrgbQuantizer(std::uint32_t maximum, std::unique_ptr<double[]> thresholds, std::unique_ptr<double[]> chords)
    : maximum_(maximum), thresholds_(std::move(thresholds)), chords_(std::move(chords)) {}

SrgbQuantizer::~SrgbQuantizer() = default;

void FloatRowToWide(const std::uint8_t* floats, std::size_t count, const SrgbQuantizer* curve, std::uint16_t* samples) {
    for (std::size_t i = 0; i < count; ++i) samples[i] = WideSample(UnitInterval(FloatAt(floats + 4 * i)), curve);
}

void UnmattedFloatRowToWide(const std::uint8_t* floats, const std::uint8_t* alphaFloats, std::size_t count,
                            const SrgbQuantizer* curve, std::uint16_t* samples) {
    for (std::size_t i = 0; i < count; ++i) {
        const double a = UnitInterval(FloatAt(alphaFloats + 4 * i));
        const double c = UnitInterval(FloatAt(floats + 4 * i));
        // Undoes c = a × c' + (1 − a): a = 0.5 and c = 0.75 give 0.5, while c = 0.4 gives −0.2,
        // clamped to 0. Testing a first avoids dividing by zero.
        samples[i] = WideSample(a > 0.0 ? UnitInterval((c + a - 1.0) / a) : 0.0, curve);
    }
}
