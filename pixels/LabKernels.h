// Lab samples (8 or 16 bits, D50) to sRGB samples of the same depth: the Lab
// to XYZ formulas, the Bradford-adapted D50 matrix to linear sRGB, each
// component clamped to [0, 1] and quantized through the sRGB curve
// (SrgbQuantizer, exact to the formula).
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

    // One row from the L, a and b sample rows to the R, G and B sample rows
    // (machine-order values at 16 bits); outputs may not alias inputs.
    void Row8(const std::uint8_t* lightness, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
              const std::array<std::uint8_t*, 3>& rgb) const;
    void Row16(const std::uint16_t* lightness, const std::uint16_t* a, const std::uint16_t* b, std::size_t count,
               const std::array<std::uint16_t*, 3>& rgb) const;

private:
    explicit LabToRgb(std::unique_ptr<SrgbQuantizer> curve) : curve_(std::move(curve)) {}
    std::unique_ptr<SrgbQuantizer> curve_;
};
