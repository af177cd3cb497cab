// Linear light to integer samples through the sRGB curve, exactly as
//     sample = floor(m × s(x) + 0.5),  s(x) = 12.92 x            for x <= 0.0031308,
//                                      s(x) = 1.055 x^(1/2.4) − 0.055 otherwise,
// in double precision with the C library's pow, but without a pow per sample.
// The level thresholds (the smallest x of each level) are found once with that
// same formula. A sample's level is then estimated from the curve's chord over
// a small bucket of x (the double's exponent and top mantissa bits), which is
// within a level of the truth, and settled by comparing x with the thresholds
// of the estimate and the level above it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

// floor(m × x + 0.5), the linear channels' sample (x already in [0, 1]).
inline std::uint32_t LinearLevel(double x, std::uint32_t maximum) {
    return static_cast<std::uint32_t>(static_cast<double>(maximum) * x + 0.5);
}
// NaN as 0, then clamped to [0, 1].
inline double UnitInterval(double x) { return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0; }

class SrgbQuantizer {
public:
    // maximum is 255 or 65535 (any 1..65535 works); nullptr when memory is short.
    static std::unique_ptr<SrgbQuantizer> Make(std::uint32_t maximum);
    ~SrgbQuantizer();
    SrgbQuantizer(const SrgbQuantizer&) = delete;
    SrgbQuantizer& operator=(const SrgbQuantizer&) = delete;

    std::uint32_t Maximum() const { return maximum_; }
    // floor(Maximum() × s(x) + 0.5) for x in [0, 1].
    std::uint32_t Level(double x) const {
        if (x <= kLinearLimit) return LinearLevel(12.92 * x, maximum_);
        return PowerPartLevel(x);
    }

    // Where the curve's power part begins.
    static constexpr double kLinearLimit = 0.0031308;

    // The tables, for vector code that computes Level by the same steps.
    struct Tables {
        const double* chords;      // by bucket: m × s(x) + 0.5 at its first x, then the rise per unit of x
        const double* thresholds;  // by level, as described below
    };
    Tables View() const { return {chords_.get(), thresholds_.get()}; }

    // Buckets cover [2^-9, 1), where the power part lies (0.0031308 > 2^-9):
    // 256 per octave, by the top 8 mantissa bits. Over so short a span the
    // curve departs from its chord by under 0.05 of a level of 65535. One
    // more bucket, flat at the level of 1, serves 1 and above; x below 2^-9
    // reads the first bucket, and its level is not taken.
    static constexpr int kMantissaBits = 8;
    static constexpr int kBucketShift = 52 - kMantissaBits;
    static constexpr std::uint64_t kBucketStartMask = ~((std::uint64_t{1} << kBucketShift) - 1);
    static constexpr std::int64_t kFirstBucketKey = std::int64_t{1023 - 9} << kMantissaBits;
    static constexpr std::int64_t kPowerBuckets = std::int64_t{9} << kMantissaBits;

private:
    // The power part's level for x in (0.0031308, 1], any level for x below.
    std::uint32_t PowerPartLevel(double x) const {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
        const std::int64_t key = static_cast<std::int64_t>(bits >> kBucketShift) - kFirstBucketKey;
        const double* chord = &chords_[2 * (key < 0 ? 0 : (key > kPowerBuckets ? kPowerBuckets : key))];
        const double offset = x - std::bit_cast<double>(bits & kBucketStartMask);  // exact
        std::uint32_t level = static_cast<std::uint32_t>(chord[0] + offset * chord[1]);
        level -= x < thresholds_[level] ? 1u : 0u;
        level += x >= thresholds_[level + 1] ? 1u : 0u;
        return level;
    }

    SrgbQuantizer(std::uint32_t maximum, std::unique_ptr<double[]> thresholds, std::unique_ptr<double[]> chords);

    std::uint32_t maximum_;
    // By level: the smallest x of that level on the power part; −∞ for the
    // levels the linear part reaches, +∞ past the level of 1.
    std::unique_ptr<double[]> thresholds_;
    std::unique_ptr<double[]> chords_;  // two per bucket, as in Tables
};

// 32-bit big-endian IEEE floats (linear light) to machine-order 16-bit
// samples: NaN as 0, clamped to [0, 1], then through `curve` (a quantizer of
// maximum 65535) for colour channels, or linearly when curve is null.
void FloatRowToWide(const std::uint8_t* floats, std::size_t count, const SrgbQuantizer* curve, std::uint16_t* samples);

// The same for colour samples to be un-matted from white first, on the linear
// values: with a the pixel's alpha (NaN as 0, clamped to [0, 1]),
// c' = clamp((c + a − 1) / a, 0, 1) for a > 0, else 0.
void UnmattedFloatRowToWide(const std::uint8_t* floats, const std::uint8_t* alphaFloats, std::size_t count,
                            const SrgbQuantizer* curve, std::uint16_t* samples);
