// Linear light to integer samples through the sRGB curve, exactly as
//     sample = floor(m × s(x) + 0.5),  s(x) = 12.92 x            for x <= 0.0031308,
//                                      s(x) = 1.055 x^(1/2.4) − 0.055 otherwise,
// in double precision with the C library's pow, but without a pow per sample:
// on the curve's power part a sample is the number of level thresholds at or
// below x (the thresholds are found once, with that same formula), looked up
// through buckets of the double's exponent and top mantissa bits, each of
// which spans only a few levels.
#pragma once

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
    std::uint32_t Level(double x) const;

private:
    SrgbQuantizer(std::uint32_t maximum, std::uint32_t firstPowerLevel, std::uint32_t levelOfOne, std::uint32_t span,
                  std::unique_ptr<double[]> thresholds, std::unique_ptr<std::uint32_t[]> bucketStarts);

    std::uint32_t maximum_;
    std::uint32_t firstPowerLevel_;  // the level just above the linear part's end
    std::uint32_t levelOfOne_;
    std::uint32_t span_;                            // the most levels one bucket spans
    std::unique_ptr<double[]> thresholds_;          // the smallest x of each further level, ascending
    std::unique_ptr<std::uint32_t[]> bucketStarts_; // thresholds at or below each bucket's first x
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
