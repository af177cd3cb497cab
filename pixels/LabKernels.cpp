#include "pixels/LabKernels.h"

#include <new>

namespace {

// The inverse of the CIE f function: t^3 above 6/29, its tangent line below.
inline double LabInverse(double t) {
    constexpr double kEdge = 6.0 / 29.0;
    return t > kEdge ? t * t * t : 3.0 * (kEdge * kEdge) * (t - 4.0 / 29.0);
}

// Lab's f values of X and Z, and Y, to linear sRGB, each component clamped to [0, 1].
inline std::array<double, 3> LinearRgbFromF(double fx, double y, double fz) {
    const double x = 0.96422 * LabInverse(fx);
    const double z = 0.82521 * LabInverse(fz);
    return {UnitInterval(3.1338561 * x - 1.6168667 * y - 0.4906146 * z),
            UnitInterval(-0.9787684 * x + 1.9161415 * y + 0.0334540 * z),
            UnitInterval(0.0719453 * x - 0.2289914 * y + 1.4052427 * z)};
}

double FyOfLightness(double lightness) { return (lightness + 16.0) / 116.0; }
double ATerm(double a) { return a / 500.0; }
double BTerm(double b) { return b / 200.0; }

// The terms of every sample value of a depth, by the formulas' own steps.
bool FillTerms(int depth, LabToRgb::Terms& terms) {
    const bool wide = depth == 16;
    const std::size_t values = wide ? 65536 : 256;
    const double maximum = wide ? 65535.0 : 255.0;
    for (auto* table : {&terms.fy, &terms.y, &terms.aTerm, &terms.bTerm}) {
        table->reset(new (std::nothrow) double[values]);
        if (!*table) return false;
    }
    for (std::size_t v = 0; v < values; ++v) {
        const double fy = FyOfLightness(100.0 * static_cast<double>(v) / maximum);
        const double offset = wide ? (static_cast<double>(v) - 32768.0) / 256.0 : static_cast<double>(v) - 128.0;
        terms.fy[v] = fy;
        terms.y[v] = LabInverse(fy);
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

LabToRgb::LabToRgb(std::unique_ptr<SrgbQuantizer> curve, Terms terms)
    : curve_(std::move(curve)), terms_(std::move(terms)) {}

LabToRgb::~LabToRgb() = default;

template <typename Sample>
void LabToRgb::ConvertRow(const Sample* lightness, const Sample* a, const Sample* b, std::size_t count,
                          const std::array<Sample*, 3>& rgb) const {
    const SrgbQuantizer& curve = *curve_;
    const double* fyOf = terms_.fy.get();
    const double* yOf = terms_.y.get();
    const double* aTermOf = terms_.aTerm.get();
    const double* bTermOf = terms_.bTerm.get();
    Sample* red = rgb[0];
    Sample* green = rgb[1];
    Sample* blue = rgb[2];
    for (std::size_t i = 0; i < count; ++i) {
        const double fy = fyOf[lightness[i]];
        const std::array<double, 3> linear = LinearRgbFromF(fy + aTermOf[a[i]], yOf[lightness[i]], fy - bTermOf[b[i]]);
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
