// A gray profile's tone curve as one gamma: a gamma curve, a curve of points
// at its middle point, a parametric curve's exponent; nothing for bytes that
// hold no such curve or run past their end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "document/GrayProfileCurve.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// A profile of one 'kTRC' tag holding `curve`.
Bytes ProfileWith(const Bytes& curve) {
    Bytes profile(144 + curve.size(), 0);
    Put32(profile, 128, 1);
    std::memcpy(&profile[132], "kTRC", 4);
    Put32(profile, 136, 144);
    Put32(profile, 140, std::uint32_t(curve.size()));
    for (std::size_t i = 0; i < curve.size(); ++i) profile[144 + i] = curve[i];
    return profile;
}

Bytes Curve(const std::vector<std::uint16_t>& points) {
    Bytes curve(12, 0);
    std::memcpy(curve.data(), "curv", 4);
    Put32(curve, 8, std::uint32_t(points.size()));
    for (const std::uint16_t p : points) {
        curve.push_back(std::uint8_t(p >> 8));
        curve.push_back(std::uint8_t(p));
    }
    return curve;
}

TEST(GrayProfileCurveTest, CurvesAsOneGamma) {
    EXPECT_DOUBLE_EQ(*GrayProfileGamma(ProfileWith(Curve({}))), 1.0);
    EXPECT_DOUBLE_EQ(*GrayProfileGamma(ProfileWith(Curve({563}))), 563 / 256.0);
    // Three points: the middle one, x = 1/2, at 1/4 of white: a gamma of 2.
    EXPECT_NEAR(*GrayProfileGamma(ProfileWith(Curve({0, 16384, 65535}))), std::log(16384 / 65535.0) / std::log(0.5),
                1e-12);
    Bytes para(16, 0);
    std::memcpy(para.data(), "para", 4);
    Put32(para, 12, 0x00018000);  // 1.5 in s15Fixed16
    EXPECT_DOUBLE_EQ(*GrayProfileGamma(ProfileWith(para)), 1.5);
}

TEST(GrayProfileCurveTest, NothingForWhatHoldsNoCurve) {
    EXPECT_FALSE(GrayProfileGamma({}).has_value());
    Bytes truncated = ProfileWith(Curve({0, 16384, 65535}));
    truncated.resize(truncated.size() - 2);  // the tag's length runs past the end
    EXPECT_FALSE(GrayProfileGamma(truncated).has_value());
    Bytes points = ProfileWith(Curve({0, 16384, 65535}));
    Put32(points, 144 + 8, 1000);  // more points than the tag holds
    EXPECT_FALSE(GrayProfileGamma(points).has_value());
    Bytes manyTags = ProfileWith(Curve({}));
    Put32(manyTags, 128, 0x10000000);  // a tag table larger than the profile
    EXPECT_FALSE(GrayProfileGamma(manyTags).has_value());
    EXPECT_FALSE(GrayProfileGamma(ProfileWith(Curve({0, 0, 65535}))).has_value());  // no usable middle
}

}  // namespace
