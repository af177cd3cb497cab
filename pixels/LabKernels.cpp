/*
 * Converts rows of stored Lab samples to sRGB rows, one pixel at a time in double precision. Row8
 * and Row16 share ConvertRow, which scales the samples, gets linear colour from LinearRgbFromLab
 * and quantizes it with the curve that Make built. That curve's top level is fixed by the depth,
 * so an object made for 16 bits must only be given 16-bit rows.
 */
#include "pixels/LabKernels.h"

#include <new>

namespace {

// The inverse of the CIE f function: t^3 above 6/29, its tangent line below.
double LabInverse(double t) {
    // Both branches give 216/24389 (about 0.008856) at the edge, so the curve has no step there.
    constexpr double kEdge = 6.0 / 29.0;
    return t > kEdge ? t * t * t : 3.0 * (kEdge * kEdge) * (t - 4.0 / 29.0);
}

template <typename Sample>
void ConvertRow(const SrgbQuantizer& curve, const Sample* lightness, const Sample* a, const Sample* b,
                std::size_t count, const std::array<Sample*, 3>& rgb) {
    constexpr bool kWide = sizeof(Sample) == 2;
    constexpr double kMaximum = kWide ? 65535.0 : 255.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double l = 100.0 * lightness[i] / kMaximum;
        // Neutral is the middle code: 128 gives 0 and 255 gives 127, while at 16 bits 32768 gives
        // 0 and 65535 gives about 127.996.
        const double da = kWide ? (a[i] - 32768.0) / 256.0 : a[i] - 128.0;
        const double db = kWide ? (b[i] - 32768.0) / 256.0 : b[i] - 128.0;
        const std::array<double, 3> linear = LinearRgbFromLab(l, da, db);
        for (std::size_t c = 0; c < 3; ++c) rgb[c][i] = static_cast<Sample>(curve.Level(linear[c]));
    }
}

}  // namespace

std::array<double, 3> LinearRgbFromLab(double lightness, double a, double b) {
    const double fy = (lightness + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    // The factors are the D50 white: L = 100 with a = b = 0 makes every f value 1, and the matrix
    // then yields about 1 for each component.
    const double x = 0.96422 * LabInverse(fx);
    const double y = LabInverse(fy);
    const double z = 0.82521 * LabInverse(fz);
    return {UnitInterval(3.1338561 * x - 1.6168667 * y - 0.4906146 * z),
            UnitInterval(-0.9787684 * x + 1.9161415 * y + 0.0334540 * z),
            UnitInterval(0.0719453 * x - 0.2289914 * y + 1.4052427 * z)};
}

std::unique_ptr<LabToRgb> LabToRgb::Make(int depth) {
    std::unique_ptr<SrgbQuantizer> curve = SrgbQuantizer::Make(depth == 16 ? 65535 : 255);
    // Stopping here lets the row methods dereference curve_ unchecked.
    if (!curve) return nullptr;
    return std::unique_ptr<LabToRgb>(new (std::nothrow) LabToRgb(std::move(curve)));
}

void LabToRgb::Row8(const std::uint8_t* lightness, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
                    const std::array<std::uint8_t*, 3>& rgb) const {
    ConvertRow(*curve_, lightness, a, b, count, rgb);
}

void LabToRgb::Row16(const std::uint16_t* lightness, const std::uint16_t* a, const std::uint16_t* b,
                     std::size_t count, const std::array<std::uint16_t*, 3>& rgb) const {
    ConvertRow(*curve_, lightness, a, b, count, rgb);
}
