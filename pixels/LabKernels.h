// Lab samples (8 or 16 bits, D50) to sRGB samples of the same depth: the Lab
// to XYZ formulas, the Bradford-adapted D50 matrix to linear sRGB, each
// component clamped to [0, 1] and quantized through the sRGB curve
// (SrgbQuantizer, exact to the formula), with no pow per sample. Where the
// processor has AVX2, four pixels at a time (LabRowsVector); elsewhere, and
// for a row's last pixels, one at a time with the terms that depend on one
// sample alone (L's f and Y, a / 500, b / 200) tabled once per sample value
// by the same double operations, so that a pixel costs no division.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "pixels/SrgbQuantizer.h"

// Linear sRGB, each component clamped to [0, 1], of L in [0, 100] and a, b as
// signed offsets from neutral.
std::array<double, 3> LinearRgbFromLab(double lightness, double a, double b);

class LabToRgb {
public:
    // depth 8 or 16; nullptr when memory is short.
    static std::unique_ptr<LabToRgb> Make(int depth);
    ~LabToRgb();

    // One row from the L, a and b sample rows to the R, G and B sample rows
    // (machine-order values at 16 bits); outputs may not alias inputs.
    void Row8(const std::uint8_t* lightness, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
              const std::array<std::uint8_t*, 3>& rgb) const;
    void Row16(const std::uint16_t* lightness, const std::uint16_t* a, const std::uint16_t* b, std::size_t count,
               const std::array<std::uint16_t*, 3>& rgb) const;

    // By sample value: fy = (L + 16) / 116 and Y = g(fy) of the lightness
    // sample side by side, a / 500 of the a sample, b / 200 of the b sample.
    struct Terms {
        std::unique_ptr<double[]> fyAndY, aTerm, bTerm;
    };

private:
    LabToRgb(std::unique_ptr<SrgbQuantizer> curve, Terms terms);

    template <typename Sample>
    void ConvertRow(const Sample* lightness, const Sample* a, const Sample* b, std::size_t count,
                    const std::array<Sample*, 3>& rgb) const;

    std::unique_ptr<SrgbQuantizer> curve_;
    Terms terms_;
    bool vector_;  // rows four pixels at a time (LabRowsVector)
};
