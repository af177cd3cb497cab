/*
 * Converts rows of Lab samples to sRGB, with whole groups of four pixels going to the vector code
 * where it can run and a scalar loop taking the rest. Make builds the quantizer and the term
 * tables for one depth before a row can be converted, and the row methods then only read them.
 * Samples index the tables directly, so Row8 needs an object made for depth 8 and Row16 one made
 * for depth 16.
 */
#include "pixels/LabKernels.h"

#include <new>

#include "pixels/LabFormula.h"
#include "pixels/LabRowsVector.h"

namespace {

// The inverse of the CIE f function: t^3 above 6/29, its tangent line below.
inline double LabInverse(double t) { return t > lab::kEdge ? t * t * t : lab::kLineSlope * (t - lab::kLineOffset); }

// One row of the matrix, summed left to right, clamped to [0, 1].
inline double MatrixRow(const double (&row)[3], double x, double y, double z) {
    return UnitInterval(row[0] * x + row[1] * y + row[2] * z);
}

// Lab's f values of X and Z, and Y, to linear sRGB, each component clamped to [0, 1].
inline std::array<double, 3> LinearRgbFromF(double fx, double y, double fz) {
    // Only X and Z are scaled by the white point: white's Y is 1, so y arrives here finished.
    const double x = lab::kWhiteX * LabInverse(fx);
    const double z = lab::kWhiteZ * LabInverse(fz);
    return {MatrixRow(lab::kMatrix[0], x, y, z), MatrixRow(lab::kMatrix[1], x, y, z), MatrixRow(lab::kMatrix[2], x, y, z)};
}

// L = 100 gives 116 / 116 = 1, and L = 0 gives 16 / 116 = 4 / 29, the point where the inverse's
// line crosses zero.
double FyOfLightness(double lightness) { return (lightness + 16.0) / 116.0; }
double ATerm(double a) { return a / 500.0; }
double BTerm(double b) { return b / 200.0; }

// The terms of every sample value of a depth, by the formulas' own steps.
bool FillTerms(int depth, LabToRgb::Terms& terms) {
    // Any depth but 16 is treated as 8.
    const bool wide = depth == 16;
    const std::size_t values = wide ? 65536 : 256;
    const double maximum = wide ? 65535.0 : 255.0;
    terms.fyAndY.reset(new (std::nothrow) double[2 * values]);
    terms.aTerm.reset(new (std::nothrow) double[values]);
    terms.bTerm.reset(new (std::nothrow) double[values]);
    // When one allocation fails, the arrays that succeeded stay owned by terms and are freed with
    // it.
    if (!terms.fyAndY || !terms.aTerm || !terms.bTerm) return false;
    for (std::size_t v = 0; v < values; ++v) {
        const double fy = FyOfLightness(100.0 * static_cast<double>(v) / maximum);
        // Neutral is 128 at 8 bits and 32768 at 16, where 256 steps make one unit: sample 33024
        // gives (33024 - 32768) / 256 = 1.
        const double offset = wide ? (static_cast<double>(v) - 32768.0) / 256.0 : static_cast<double>(v) - 128.0;
        terms.fyAndY[2 * v] = fy;
        terms.fyAndY[2 * v + 1] = LabInverse(fy);
        terms.aTerm[v] = ATerm(offset);
        terms.bTerm[v] = BTerm(offset);
    }
    return true;
}

}  // namespace

std::array<double, 3> LinearRgbFromLab(double lightness, double a, double b) {
    const double fy = FyOfLightness(lightness);
    return LinearRgbFromF(fy + ATerm(a), LabInverse(fy), fy - BTerm(b));
}

std::unique_ptr<LabToRgb> LabToRgb::Make(int depth) {
    std::unique_ptr<SrgbQuantizer> curve = SrgbQuantizer::Make(depth == 16 ? 65535 : 255);
    Terms terms;
    if (!curve || !FillTerms(depth, terms)) return nullptr;
    return std::unique_ptr<LabToRgb>(new (std::nothrow) LabToRgb(std::move(curve), std::move(terms)));
}

// The processor is asked once, here, so every row of this object takes the same path.
LabToRgb::LabToRgb(std::unique_ptr<SrgbQuantizer> curve, Terms terms)
    : curve_(std::move(curve)), terms_(std::move(terms)), vector_(VectorLabRowsAvailable()) {}

LabToRgb::~LabToRgb() = default;

template <typename Sample>
void LabToRgb::ConvertRow(const Sample* lightness, const Sample* a, const Sample* b, std::size_t count,
                          const std::array<Sample*, 3>& rgb) const {
    const SrgbQuantizer& curve = *curve_;
    const double* fyAndY = terms_.fyAndY.get();
    const double* aTermOf = terms_.aTerm.get();
    const double* bTermOf = terms_.bTerm.get();
    std::size_t i = 0;
    if (vector_) {
        VectorLabRows(LabTerms{fyAndY, aTermOf, bTermOf}, curve, lightness, a, b, count, rgb);
        // The vector call has finished the whole groups of four: of 10 pixels it converts 0 to 7,
        // and the loop below takes 8 and 9.
        i = count - count % 4;
    }
    Sample* red = rgb[0];
    Sample* green = rgb[1];
    Sample* blue = rgb[2];
    for (; i < count; ++i) {
        // Each lightness sample owns two neighbouring entries, fy then Y, so sample 3 reads
        // entries 6 and 7.
        const double* terms = fyAndY + 2 * std::size_t{lightness[i]};
        const double fy = terms[0];
        const std::array<double, 3> linear = LinearRgbFromF(fy + aTermOf[a[i]], terms[1], fy - bTermOf[b[i]]);
        red[i] = static_cast<Sample>(curve.Level(linear[0]));
        green[i] = static_cast<Sample>(curve.Level(linear[1]));
        blue[i] = static_cast<Sample>(curve.Level(linear[2]));
    }
}

void LabToRgb::Row8(const std::uint8_t* lightness, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
                    const std::array<std::uint8_t*, 3>& rgb) const {
    ConvertRow(lightness, a, b, count, rgb);
}

void LabToRgb::Row16(const std::uint16_t* lightness, const std::uint16_t* a, const std::uint16_t* b,
                     std::size_t count, const std::array<std::uint16_t*, 3>& rgb) const {
    ConvertRow(lightness, a, b, count, rgb);
}
