// Lab rows to sRGB four pixels at a time with AVX2, where the processor has
// it: lane by lane the same double operations as LabToRgb's scalar rows and
// its tables (no fused multiply-add; at 16 bits the one-sample terms are
// computed, four divisions at a time, rather than looked up), so the same
// samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pixels/SrgbQuantizer.h"

// LabToRgb's per-value terms: fy and Y side by side by L sample, a / 500 by
// a sample, b / 200 by b sample.
struct LabTerms {
    const double* fyAndY;
    const double* aTerm;
    const double* bTerm;
};

// Whether this build and processor run the vector rows.
bool VectorLabRowsAvailable();

// The first count − count % 4 pixels of a row; only when available.
void VectorLabRows(const LabTerms& terms, const SrgbQuantizer& curve, const std::uint8_t* lightness,
                   const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
                   const std::array<std::uint8_t*, 3>& rgb);
void VectorLabRows(const LabTerms& terms, const SrgbQuantizer& curve, const std::uint16_t* lightness,
                   const std::uint16_t* a, const std::uint16_t* b, std::size_t count,
                   const std::array<std::uint16_t*, 3>& rgb);
