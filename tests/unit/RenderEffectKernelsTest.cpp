// The effects' building blocks against their definitions: the box-pass blur,
// the distance field, gradient positions and stop mixing, style colours.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "render/effects/BoxBlur.h"
#include "render/effects/DistanceField.h"
#include "render/effects/GradientRamp.h"
#include "render/effects/StyleColours.h"

namespace {

struct OwnedPlane {
    explicit OwnedPlane(PlaneRect rect, float outside = 0) : samples(rect.Area(), 0.0f) {
        plane = {samples.data(), rect, outside};
    }
    std::vector<float> samples;
    Plane plane;
};

TEST(RenderEffectKernelsTest, BlurRadiiSumToTheSize) {
    for (const double size : {1.0, 2.0, 3.0, 4.5, 10.0, 250.0}) {
        SCOPED_TRACE(size);
        const auto radii = BoxRadiiForSize(size);
        EXPECT_EQ(radii[0] + radii[1] + radii[2], static_cast<int>(std::ceil(size)));
        EXPECT_EQ(BlurReach(size), static_cast<int>(std::ceil(size)));
    }
    EXPECT_EQ(BlurReach(0), 0);
}

TEST(RenderEffectKernelsTest, BlurKeepsMassSymmetryAndConstants) {
    OwnedPlane impulse({-20, -20, 41, 41});
    impulse.plane.Row(0)[20] = 1;
    std::vector<float> line(BlurLineFloats(impulse.plane.rect, 6));
    BlurPlane(impulse.plane, 6, line);
    const double mass = std::accumulate(impulse.samples.begin(), impulse.samples.end(), 0.0);
    EXPECT_NEAR(mass, 1.0, 1e-5);
    EXPECT_FLOAT_EQ(impulse.plane.At(3, -2), impulse.plane.At(-3, 2));
    EXPECT_FLOAT_EQ(impulse.plane.At(2, 5), impulse.plane.At(5, 2));
    EXPECT_GT(impulse.plane.At(0, 0), impulse.plane.At(1, 0));
    EXPECT_EQ(impulse.plane.At(7, 0), 0.0f);  // beyond the reach of 6
    // A size of 2 is two passes of radius 1: weights 1, 2, 3, 2, 1 over 9 each way.
    OwnedPlane point({0, 0, 9, 9});
    point.plane.Row(4)[4] = 81;
    BlurPlane(point.plane, 2, line);
    EXPECT_FLOAT_EQ(point.plane.Row(4)[4], 9.0f);
    EXPECT_FLOAT_EQ(point.plane.Row(4)[5], 6.0f);
    EXPECT_FLOAT_EQ(point.plane.Row(6)[5], 2.0f);
    OwnedPlane constant({0, 0, 8, 8}, 1);
    for (float& v : constant.samples) v = 1;
    BlurPlane(constant.plane, 5, line);
    for (const float v : constant.samples) EXPECT_FLOAT_EQ(v, 1.0f);
}

// One box pass along a line alone, as the definition reads: the window's
// sum kept in a double, the outside value beyond the line.
void ReferenceBoxPass(std::vector<float>& line, int r, float outside) {
    const auto n = static_cast<int>(line.size());
    const auto at = [&](int i) { return i < 0 || i >= n ? outside : line[static_cast<std::size_t>(i)]; };
    std::vector<float> out(line.size());
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += at(i);
    for (int i = 0; i < n; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<float>(sum) * (1.0f / static_cast<float>(2 * r + 1));
        sum += static_cast<double>(at(i + r + 1)) - at(i - r);
    }
    line = out;
}

// Lines blurred side by side give each line's own values, bit for bit, on a
// plane whose sides are no multiple of the lanes, beyond which it reads 1;
// and on one beyond which it reads 0 with lines of 0 (the first 16 rows, and
// the first 40 columns), which are not worked through.
TEST(RenderEffectKernelsTest, BlurEqualsEachLineAlone) {
    for (const float outside : {1.0f, 0.0f}) {
        SCOPED_TRACE(outside);
        const PlaneRect rect{3, -2, 70, 37};
        OwnedPlane plane(rect, outside);
        for (std::size_t i = 0; i < plane.samples.size(); ++i) {
            const std::size_t x = i % 70, y = i / 70;
            const bool clear = outside == 0 && (y < 16 || x < 40);
            plane.samples[i] = clear ? 0.0f : static_cast<float>((i * 37) % 101) / 100;
        }
        std::vector<float> expected = plane.samples;
        const double size = 7.5;
        for (const int r : BoxRadiiForSize(size)) {
            for (int y = 0; y < rect.height; ++y) {
                std::vector<float> row(expected.begin() + y * rect.width, expected.begin() + (y + 1) * rect.width);
                ReferenceBoxPass(row, r, outside);
                std::copy(row.begin(), row.end(), expected.begin() + y * rect.width);
            }
        }
        for (const int r : BoxRadiiForSize(size)) {
            for (int x = 0; x < rect.width; ++x) {
                std::vector<float> column(static_cast<std::size_t>(rect.height));
                for (int y = 0; y < rect.height; ++y) column[y] = expected[y * rect.width + x];
                ReferenceBoxPass(column, r, outside);
                for (int y = 0; y < rect.height; ++y) expected[y * rect.width + x] = column[y];
            }
        }
        std::vector<float> line(BlurLineFloats(rect, size));
        BlurPlane(plane.plane, size, line);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(plane.samples[i], expected[i]) << i;
            ASSERT_EQ(std::signbit(plane.samples[i]), std::signbit(expected[i])) << i;
        }
    }
}

// Near limits are found within their reach of each pixel: the distances are
// the whole transform's, clamped to the limit + 1. Rows without any shape
// pixel (the first eight) and rows of nothing else (12 to 14), which are not
// worked through, among the others.
TEST(RenderEffectKernelsTest, NearLimitsKeepTheTransformsDistances) {
    OwnedPlane shape({0, 0, 45, 30});
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 45; ++x) {
            const bool dot = (x * 7 + y * 13) % 29 == 0 || (x > 30 && y > 20);
            shape.plane.Row(y)[x] = y < 8 ? 0.0f : (y >= 12 && y < 15) || dot ? 1.0f : 0.0f;
        }
    }
    OwnedPlane exact({0, 0, 45, 30}), near({0, 0, 45, 30});
    std::vector<float> line(DistanceLineFloats(shape.plane.rect));
    for (const bool invert : {false, true}) {
        DistanceToShape(shape.plane, invert, 100, exact.plane, line);
        for (const float limit : {0.5f, 2.0f, 3.7f, 15.0f}) {
            SCOPED_TRACE(limit);
            DistanceToShape(shape.plane, invert, limit, near.plane, line);
            for (std::size_t i = 0; i < exact.samples.size(); ++i) {
                ASSERT_EQ(near.samples[i], std::min(exact.samples[i], limit + 1)) << i;
            }
        }
    }
}

TEST(RenderEffectKernelsTest, DistancesAreEuclidean) {
    OwnedPlane shape({0, 0, 12, 9});
    shape.plane.Row(4)[5] = 1;
    shape.plane.Row(1)[10] = 0.5f;  // half covered counts as the shape
    OwnedPlane distance({0, 0, 12, 9});
    std::vector<float> line(DistanceLineFloats(shape.plane.rect));
    DistanceToShape(shape.plane, false, 100, distance.plane, line);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            const double expected = std::min(std::hypot(x - 5, y - 4), std::hypot(x - 10, y - 1));
            ASSERT_NEAR(distance.plane.Row(y)[x], expected, 1e-4) << x << "," << y;
        }
    }
    DistanceToShape(shape.plane, true, 100, distance.plane, line);
    EXPECT_FLOAT_EQ(distance.plane.Row(4)[5], 1.0f);
    EXPECT_FLOAT_EQ(distance.plane.Row(0)[0], 0.0f);
    EXPECT_FLOAT_EQ(GrownCoverage(0.2f, 2.0f, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(GrownCoverage(0.2f, 2.5f, 2.0f), 0.5f);
    EXPECT_FLOAT_EQ(GrownCoverage(0.2f, 4.0f, 2.0f), 0.2f);
}

TEST(RenderEffectKernelsTest, StopsMixByMidpointAndSmoothness) {
    EXPECT_DOUBLE_EQ(MidpointMix(0.25, 0.25), 0.5);
    EXPECT_DOUBLE_EQ(MidpointMix(0.125, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(MidpointMix(0.625, 0.25), 0.75);
    // Two stops: the end tangents are half the slope, so the curve lies
    // halfway between the line and a smoothstep (0.15625 at a quarter).
    const double ends[] = {0, 1};
    EXPECT_DOUBLE_EQ(SmoothStopValue(ends, ends, 0, 0.25, 1), 0.203125);
    EXPECT_DOUBLE_EQ(SmoothStopValue(ends, ends, 0, 0.5, 1), 0.5);
    EXPECT_DOUBLE_EQ(SmoothStopValue(ends, ends, 0, 0.25, 0), 0.25);
    const double locations[] = {0, 0.5, 1};
    // A peak: tangents 1 at the start (half of 2) and 0 at the peak, so
    // halfway up h00 v0 + h10 d m0 + h01 v1 + h11 d m1 = 0.125 * 0.5 * 1 + 0.5.
    const double peak[] = {0, 1, 0};
    EXPECT_DOUBLE_EQ(SmoothStopValue(locations, peak, 0, 0.5, 0), 0.5);
    EXPECT_DOUBLE_EQ(SmoothStopValue(locations, peak, 0, 0.5, 1), 0.5625);
    EXPECT_DOUBLE_EQ(SmoothStopValue(locations, peak, 0, 0.5, 0.5), 0.53125);
    EXPECT_DOUBLE_EQ(SmoothStopValue(locations, peak, 1, 0.5, 1), 0.5625);
    EXPECT_DOUBLE_EQ(SmoothStopValue(locations, peak, 1, 1, 1), 0);
    // A slope through three stops keeps its middle stop's tangent, so the
    // first segment's middle stays on the line only where its start eases.
    const double line[] = {0, 0.5, 1};
    EXPECT_DOUBLE_EQ(SmoothStopValue(locations, line, 0, 0.5, 1), 0.21875);
}

TEST(RenderEffectKernelsTest, GradientPositionsByStyle) {
    GradientPlacement placement;
    const PlaneRect box{0, 0, 100, 50};
    placement.angle = 0;
    GradientGeometry linear(placement, box);
    EXPECT_DOUBLE_EQ(linear.PositionAt(0, 25), 0);
    EXPECT_DOUBLE_EQ(linear.PositionAt(75, 10), 0.75);
    placement.angle = 90;  // upwards: the bottom is the start
    EXPECT_NEAR(GradientGeometry(placement, box).PositionAt(10, 50), 0.0, 1e-12);
    EXPECT_NEAR(GradientGeometry(placement, box).PositionAt(10, 12.5), 0.75, 1e-12);
    placement.angle = 0;
    placement.style = GradientStyle::kReflected;
    EXPECT_NEAR(GradientGeometry(placement, box).PositionAt(25, 0), 0.5, 1e-12);
    EXPECT_NEAR(GradientGeometry(placement, box).PositionAt(75, 0), 0.5, 1e-12);
    placement.style = GradientStyle::kRadial;
    EXPECT_NEAR(GradientGeometry(placement, box).PositionAt(50 + 30, 25 + 40), 1.0, 1e-12);
    EXPECT_NEAR(GradientGeometry(placement, box).PositionAt(50 + 12, 25 + 16), 0.4, 1e-12);
    placement.style = GradientStyle::kDiamond;
    EXPECT_NEAR(GradientGeometry(placement, box).PositionAt(50 + 10, 25 - 15), 0.5, 1e-12);
    placement.style = GradientStyle::kAngle;
    EXPECT_NEAR(GradientGeometry(placement, box).PositionAt(50, 25 + 10), 0.25, 1e-12);  // a quarter turn clockwise
    placement.style = GradientStyle::kLinear;
    placement.reverse = true;
    placement.scale = 0.5;
    placement.offsetX = 0.25;
    EXPECT_NEAR(GradientGeometry(placement, box).PositionAt(75 + 25, 0), 0.0, 1e-12);
    EXPECT_NEAR(GradientGeometry(placement, box).PositionAt(75 + 12.5, 0), 0.25, 1e-12);
}

TEST(RenderEffectKernelsTest, RampMixesStopsInTheDocumentsSpace) {
    GradientDefinition gradient;
    gradient.smoothness = 0;
    StyleColour black, white;
    white.values[0] = white.values[1] = white.values[2] = 1;
    gradient.colours = {{0.2, 0.25, black}, {1, 0.5, white}};
    gradient.opacities = {{0, 0.5, 1}, {1, 0.5, 0}};
    const GradientRamp ramp(gradient, ColourSpace::Rgb);
    ColourSamples colour;
    float opacity = 0;
    ramp.At(0.1, colour, opacity);
    EXPECT_FLOAT_EQ(colour[0], 0);
    EXPECT_FLOAT_EQ(opacity, 0.9f);
    ramp.At(0.4, colour, opacity);  // a quarter of the way: the midpoint
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    const GradientRamp cmyk(gradient, ColourSpace::Cmyk);
    cmyk.At(1, colour, opacity);
    EXPECT_FLOAT_EQ(colour[0], 1);  // no ink
    EXPECT_FLOAT_EQ(colour[3], 1);
    EXPECT_FLOAT_EQ(opacity, 0);
}

StyleColour Gray(double level) {
    StyleColour colour;
    colour.values[0] = colour.values[1] = colour.values[2] = level;
    return colour;
}

// The linear method mixes the stops' light: halfway from black to white is
// the sRGB encoding of 1/2, where the classic method gives 1/2; in a CMYK
// document it is drawn as a straight mix (and reported by the style).
TEST(RenderEffectKernelsTest, LinearMethodMixesInLinearLight) {
    GradientDefinition gradient;
    gradient.smoothness = 0;
    gradient.interpolation = GradientInterpolation::kLinear;
    gradient.colours = {{0, 0.5, Gray(0)}, {1, 0.5, Gray(1)}};
    ColourSamples colour;
    float opacity = 0;
    GradientRamp(gradient, ColourSpace::Rgb).At(0.5, colour, opacity);
    EXPECT_NEAR(colour[1], 1.055 * std::pow(0.5, 1 / 2.4) - 0.055, 1e-6);
    GradientRamp(gradient, ColourSpace::Rgb).At(1, colour, opacity);
    EXPECT_FLOAT_EQ(colour[0], 1);
    GradientRamp(gradient, ColourTarget(ColourSpace::Rgb, false, 32)).At(0.5, colour, opacity);
    EXPECT_FLOAT_EQ(colour[0], 0.5f);  // 32-bit samples are linear already
    GradientRamp(gradient, ColourSpace::Cmyk).At(0.5, colour, opacity);
    EXPECT_FLOAT_EQ(colour[3], 0.5f);  // the black channel, halfway
    EXPECT_TRUE(DrawsInterpolation(GradientInterpolation::kLinear, ColourSpace::Gray));
    EXPECT_FALSE(DrawsInterpolation(GradientInterpolation::kLinear, ColourSpace::Cmyk));
    EXPECT_FALSE(DrawsInterpolation(GradientInterpolation::kPerceptual, ColourSpace::Rgb));
}

// With full smoothness a stop's tangent is the slope of the parabola through
// it and its neighbours: values 0, 1/2, 1 at 0, 1/4, 1 give the middle stop
// 3/4 * 2 + 1/4 * 2/3 = 5/3 and the first half its slope, 1; halfway along
// the first segment (a quarter long) the Hermite curve is then
// (0 + 1/2) / 2 + (1 - 5/3) / 4 / 8.
TEST(RenderEffectKernelsTest, SmoothnessTangentsFollowTheParabolaThroughNeighbours) {
    const double locations[] = {0, 0.25, 1}, values[] = {0, 0.5, 1};
    EXPECT_NEAR(SmoothStopValue(locations, values, 0, 0.5, 1), 0.25 + (1 - 5.0 / 3) / 32, 1e-12);
    EXPECT_NEAR(SmoothStopValue(locations, values, 0, 0.5, 0), 0.25, 1e-12);
    // Evenly spaced stops: the slope between the neighbours, as before.
    const double even[] = {0, 0.5, 1}, rising[] = {0, 0.25, 1};
    EXPECT_NEAR(SmoothStopValue(even, rising, 0, 0.5, 1), 0.125 + 0.5 * (0.25 - 1) / 8, 1e-12);
}

TEST(RenderEffectKernelsTest, StyleColoursInEachSpace) {
    StyleColour hsb;
    hsb.model = StyleColourModel::kHsb;
    hsb.values[0] = 240;
    hsb.values[1] = 1;
    hsb.values[2] = 0.5;
    EXPECT_EQ(ToDocumentColour(hsb, ColourSpace::Rgb), (ColourSamples{0, 0, 0.5f, 0}));
    StyleColour ink;
    ink.model = StyleColourModel::kCmyk;
    ink.values[0] = 0.25;
    ink.values[3] = 1;
    EXPECT_EQ(ToDocumentColour(ink, ColourSpace::Cmyk), (ColourSamples{0.75f, 1, 1, 0}));
    StyleColour gray;
    gray.model = StyleColourModel::kGray;
    gray.values[0] = 0.25;
    EXPECT_FLOAT_EQ(ToDocumentColour(gray, ColourSpace::Gray)[0], 0.75f);
    StyleColour red;
    red.values[0] = 1;
    EXPECT_EQ(ToDocumentColour(red, ColourSpace::Cmyk), (ColourSamples{1, 0, 0, 1}));  // magenta and yellow ink
    StyleColour lab;
    lab.model = StyleColourModel::kLab;
    lab.values[0] = 100;
    const ColourSamples labWhite = ToDocumentColour(lab, ColourSpace::Rgb);
    EXPECT_NEAR(labWhite[0], 1, 1e-3);
    EXPECT_NEAR(labWhite[2], 1, 1e-3);
}

}  // namespace
