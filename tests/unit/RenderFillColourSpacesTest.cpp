// Fill layers and effects in Lab, CMYK and gray documents: a style's colour
// becomes the document's samples (Lab's L, a and b at its depth, CMYK's inks,
// gray through its tone curve) before it is composited and delivered.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "document/PS30Document.h"
#include "render/RenderDocument.h"
#include "render/adjustments/LightCurve.h"
#include "tests/support/EffectFixtures.h"
#include "tests/support/PsdBuilder.h"
#include "tests/unit/ParseHarness.h"
#include "tests/unit/RenderHarness.h"

namespace {

using namespace psdtest;

using ColourWriter = std::function<void(DescriptorWriter&)>;

ColourWriter Lab(double l, double a, double b) {
    return [=](DescriptorWriter& holder) {
        holder.Object("Clr ", "LbCl", [&](DescriptorWriter& c) {
            c.Double("Lmnc", l);
            c.Double("A   ", a);
            c.Double("B   ", b);
        });
    };
}
ColourWriter Rgb(double r, double g, double b) {
    return [=](DescriptorWriter& holder) { WriteRgb(holder, r, g, b); };
}
ColourWriter Cmyk(double c, double m, double y, double k) {
    return [=](DescriptorWriter& holder) {
        holder.Object("Clr ", "CMYC", [&](DescriptorWriter& colour) {
            colour.Double("Cyn ", c);
            colour.Double("Mgnt", m);
            colour.Double("Ylw ", y);
            colour.Double("Blck", k);
        });
    };
}

int ColoursOf(std::uint16_t mode) { return mode == kGrayscale ? 1 : mode == kCMYK ? 4 : 3; }

// A one-pixel document of `mode` whose one layer is a solid colour fill
// storing no pixels (an empty rectangle: it fills the canvas).
Document FillDocument(std::uint16_t mode, int depth, const ColourWriter& colour, std::vector<Resource> resources) {
    Document doc;
    doc.header.mode = mode;
    doc.header.depth = std::uint16_t(depth);
    doc.header.channels = std::uint16_t(ColoursOf(mode));
    for (int c = 0; c < ColoursOf(mode); ++c) doc.composite.channels.push_back(Fill(1, 1, 0, depth));
    doc.resources = std::move(resources);
    std::vector<std::pair<std::int16_t, Plane>> channels{{-1, Plane{}}};
    for (int c = 0; c < ColoursOf(mode); ++c) channels.emplace_back(std::int16_t(c), Plane{});
    Layer fill = MakeLayer(0, 0, 0, 0, channels);
    DescriptorWriter description("null");
    colour(description);
    fill.info.push_back(Block("SoCo", description.Versioned()));
    doc.layers.layers = {fill};
    return doc;
}

// A gray profile whose tone curve is one gamma (u8Fixed8): the header, a tag
// table of 'kTRC' alone, and its 'curv'.
Resource GrayGammaProfile(double gamma) {
    Bytes profile(128 + 4 + 12 + 14, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) profile[at + i] = std::uint8_t(v >> (24 - 8 * i));
    };
    put32(0, std::uint32_t(profile.size()));
    std::memcpy(&profile[12], "mntrGRAYXYZ ", 12);
    put32(128, 1);
    std::memcpy(&profile[132], "kTRC", 4);
    put32(136, 144);
    put32(140, 14);
    std::memcpy(&profile[144], "curv", 4);
    put32(152, 1);
    const auto fixed = std::uint16_t(std::lround(gamma * 256));
    profile[156] = std::uint8_t(fixed >> 8);
    profile[157] = std::uint8_t(fixed);
    Resource resource;
    resource.id = 1039;
    resource.data = profile;
    return resource;
}

double Level(double unit, int depth) { return std::round(unit * (depth == 8 ? 255.0 : 65535.0)); }

// sRGB of Lab as a Lab document's samples hold and deliver it.
std::array<double, 3> DeliveredLab(double l, double a, double b, int depth) {
    const double top = depth == 8 ? 255.0 : 65535.0;
    const double lq = Level(l / 100, depth) * 100 / top;
    const auto opponent = [&](double v) {
        return depth == 8 ? std::round(v + 128) - 128 : (std::round(v * 256 + 32768) - 32768) / 256;
    };
    const double lab[3] = {lq, opponent(a), opponent(b)};
    std::array<double, 3> rgb{};
    LabToSrgb(lab, rgb.data());
    return rgb;
}

struct FillCase {
    std::string name;
    std::uint16_t mode;
    int depth;
    ColourWriter colour;
    std::vector<Resource> resources;
    std::array<double, 3> delivered;  // 0..1, as RGB
    double tolerance;                 // in levels of the depth
};

// Gray documents take other models' colours by their luminance (Y, D50)
// through the gray's tone curve: Y = sample ^ gamma.
std::array<double, 3> GrayOf(double luminance, double gamma) {
    const double share = std::pow(luminance, 1 / gamma);
    return {share, share, share};
}

std::vector<FillCase> FillCases() {
    const double greenY = 0.7168786;                      // sRGB green
    const double labY = std::pow((50 + 16) / 116.0, 3);   // L 50
    const double profileGamma = std::lround(2.2 * 256) / 256.0;
    return {
        {"LabColourInLab8", kLab, 8, Lab(50, 20, -30), {}, DeliveredLab(50, 20, -30, 8), 1},
        {"LabColourInLab16", kLab, 16, Lab(50, 20, -30), {}, DeliveredLab(50, 20, -30, 16), 40},
        {"RgbColourInLab8", kLab, 8, Rgb(255, 128, 0), {}, {1, 128 / 255.0, 0}, 2},
        {"CmykColourInCmyk", kCMYK, 8, Cmyk(25, 0, 100, 10), {}, {0.75 * 0.9, 0.9, 0}, 1},
        {"RgbColourInCmyk", kCMYK, 8, Rgb(255, 0, 0), {}, {1, 0, 0}, 0},
        {"RgbColourInGrayWithoutProfile", kGrayscale, 8, Rgb(0, 255, 0), {}, GrayOf(greenY, 1.5145), 1},
        {"RgbColourInGrayGamma22", kGrayscale, 8, Rgb(0, 255, 0), {GrayGammaProfile(2.2)},
         GrayOf(greenY, profileGamma), 1},
        {"LabColourInGray16", kGrayscale, 16, Lab(50, 40, 40), {GrayGammaProfile(2.2)},
         GrayOf(labY, profileGamma), 40},
    };
}

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class RenderColourSpacesTest : public rendertest::RenderTest {
protected:
    double Sample(std::size_t index, int depth) const { return depth == 8 ? out.bytes[index] : Sample16(index); }
};

class RenderFillColourSpacesTest : public RenderColourSpacesTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(RenderFillColourSpacesTest, FillIsDrawnInTheDocumentsSamples) {
    const FillCase& c = GetParam();
    ASSERT_EQ(Render(FillDocument(c.mode, c.depth, c.colour, c.resources)), kKroOk);
    EXPECT_EQ(report.skippedLayers, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(Sample(i, c.depth), Level(c.delivered[i], c.depth), c.tolerance) << i;
    }
    EXPECT_EQ(Sample(3, c.depth), Level(1, c.depth));
}

// An effect's colour takes the same way: a Lab overlay on a Lab layer.
TEST_F(RenderColourSpacesTest, EffectColoursAreDrawnInLabDocumentsSamples) {
    Document doc = FillDocument(kLab, 8, Lab(0, 0, 0), {});
    Layer layer = MakeLayer(0, 0, 1, 1,
                            {{-1, Fill(1, 1, 255)}, {0, Fill(1, 1, 10)}, {1, Fill(1, 1, 200)}, {2, Fill(1, 1, 30)}});
    layer.info.push_back(Block("lfx2", EffectsBlock([](DescriptorWriter& root) {
        root.Object("SoFi", "SoFi", [](DescriptorWriter& s) {
            s.Bool("enab", true);
            s.Enum("Md  ", "BlnM", "Nrml");
            s.UnitFloat("Opct", "#Prc", 100);
            Lab(70, -40, 25)(s);
        });
    })));
    doc.layers.layers = {layer};
    ASSERT_EQ(Render(doc), kKroOk);
    EXPECT_EQ(report.skippedFeatures, 0u);
    const std::array<double, 3> expected = DeliveredLab(70, -40, 25, 8);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(Sample(i, 8), Level(expected[i], 8), 1) << i;
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderFillColourSpacesTest, ::testing::ValuesIn(FillCases()),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; });

}  // namespace
