// Effects and fill layers read from their blocks: each fixture's values come
// back in the renderer's units, damaged blocks are refused.
#include <gtest/gtest.h>

#include <string>

#include "document/LayerStyle.h"
#include "tests/support/DescriptorWriter.h"
#include "tests/support/EffectFixtures.h"

namespace {

// Reads style blocks through ParseLayerEffects and ParseFillLayer and compares the resulting
// structs field by field. Both parsers return an optional failure, so success shows as has_value()
// being false. Effects() finds a stored block by name through Fixture(), expects it to parse and
// hands the result back by value; other tests build their blocks in place with DescriptorWriter
// when one key or value is the point. Blend modes are compared as four characters packed with the
// first in the highest byte, so the blank in a key such as "mul " counts.
constexpr std::uint32_t Key(const char (&key)[5]) {
    return (std::uint32_t{static_cast<std::uint8_t>(key[0])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(key[1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(key[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(key[3])};
}

// Searches the fixtures by name and returns a copy, which a caller may damage freely. An unknown
// name is recorded as a failure and gives empty bytes, so the calling test still runs on to its
// parse.
psdtest::Bytes Fixture(const std::string& name) {
    for (const psdtest::NamedDocument& block : psdtest::StyleBlockFixtures()) {
        if (block.name == name) return block.bytes;
    }
    ADD_FAILURE() << "no fixture " << name;
    return {};
}

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
// one. After a failed parse the caller therefore still gets whatever the effects hold, and must
// check a list's size or use at() before reading an entry.
LayerEffects Effects(const std::string& name) {
    LayerEffects effects;
    EXPECT_FALSE(ParseLayerEffects(Fixture(name), effects).has_value());
    return effects;
}

TEST(LayerStyleParseTest, Shadows) {
    const LayerEffects drop = Effects("drop_shadow");
    EXPECT_DOUBLE_EQ(drop.scale, 2.0);
    // Stops the test on a wrong count, because the next line binds a reference to entry 0.
    ASSERT_EQ(drop.dropShadows.size(), 1u);
    const ShadowEffect& s = drop.dropShadows[0];
    EXPECT_TRUE(s.blend.enabled);
    EXPECT_EQ(s.blend.blendKey, Key("mul "));
    EXPECT_DOUBLE_EQ(s.blend.opacity, 0.6);
    // Colour components come back as fractions of 255: a stored 30 is expected as about 0.118.
    EXPECT_DOUBLE_EQ(s.colour.values[2], 30.0 / 255);
    EXPECT_FALSE(s.useGlobalLight);
    EXPECT_EQ(s.angle, 45);
    EXPECT_EQ(s.distance, 3);
    EXPECT_DOUBLE_EQ(s.spread, 0.25);
    EXPECT_EQ(s.size, 4);
    EXPECT_FALSE(s.knocksOut);
    EXPECT_TRUE(s.contour.linear);
    const LayerEffects inner = Effects("inner_shadow");
    ASSERT_EQ(inner.innerShadows.size(), 1u);
    EXPECT_EQ(inner.innerShadows[0].blend.blendKey, Key("lbrn"));
}

TEST(LayerStyleParseTest, GlowsAndSatin) {
    // The entry is copied out because the LayerEffects returned here is gone at the end of the
    // statement. at() throws on an empty list, which fails the test instead of reading past the
    // end.
    const GlowEffect outer = Effects("outer_glow").outerGlows.at(0);
    EXPECT_EQ(outer.blend.blendKey, Key("scrn"));
    EXPECT_TRUE(outer.precise);
    EXPECT_DOUBLE_EQ(outer.spread, 0.1);
    EXPECT_EQ(outer.size, 5);
    EXPECT_EQ(outer.source, GlowSource::kEdge);
    EXPECT_EQ(Effects("inner_glow").innerGlows.at(0).source, GlowSource::kCentre);
    const SatinEffect satin = Effects("satin").satins.at(0);
    EXPECT_TRUE(satin.invert);
    EXPECT_EQ(satin.distance, 11);
    EXPECT_EQ(satin.size, 14);
    EXPECT_DOUBLE_EQ(satin.blend.opacity, 0.5);
}

TEST(LayerStyleParseTest, BevelAndEmboss) {
    const BevelEffect bevel = Effects("bevel").bevels.at(0);
    EXPECT_TRUE(bevel.enabled);
    EXPECT_EQ(bevel.style, BevelStyle::kPillow);
    EXPECT_EQ(bevel.technique, BevelTechnique::kChiselSoft);
    EXPECT_DOUBLE_EQ(bevel.depth, 2.5);
    EXPECT_FALSE(bevel.up);
    EXPECT_EQ(bevel.size, 9);
    EXPECT_EQ(bevel.soften, 2);
    EXPECT_FALSE(bevel.useGlobalLight);
    EXPECT_EQ(bevel.angle, 45);
    EXPECT_EQ(bevel.altitude, 60);
    EXPECT_EQ(bevel.highlight.blendKey, Key("div "));
    EXPECT_DOUBLE_EQ(bevel.highlight.opacity, 0.6);
    EXPECT_DOUBLE_EQ(bevel.highlightColour.values[2], 0);
    EXPECT_EQ(bevel.shadow.blendKey, Key("lbrn"));
    EXPECT_DOUBLE_EQ(bevel.shadow.opacity, 0.4);
    // The shadow colour stays in the CMYK model it was stored in; parsing does not turn it into
    // RGB.
    EXPECT_EQ(bevel.shadowColour.model, StyleColourModel::kCmyk);
    EXPECT_TRUE(bevel.contourShaped);
    EXPECT_TRUE(bevel.textured);
    // Only the switch stored: Photoshop's white highlight screened and black shadow multiplied, at 75%.
    const BevelEffect plain = Effects("stroke").bevels.at(0);
    EXPECT_EQ(plain.technique, BevelTechnique::kSmooth);
    EXPECT_TRUE(plain.up);
    EXPECT_EQ(plain.highlight.blendKey, Key("scrn"));
    EXPECT_EQ(plain.shadow.blendKey, Key("mul "));
    EXPECT_DOUBLE_EQ(plain.highlight.opacity, 0.75);
    EXPECT_DOUBLE_EQ(plain.highlightColour.values[0], 1);
    EXPECT_DOUBLE_EQ(plain.shadowColour.values[0], 0);
}

TEST(LayerStyleParseTest, OverlaysStrokesAndWhatIsNotDrawn) {
    const ColourOverlay colour = Effects("colour_overlay").colourOverlays.at(0);
    EXPECT_EQ(colour.blend.blendKey, Key("over"));
    EXPECT_DOUBLE_EQ(colour.colour.values[0], 200.0 / 255);
    const GradientOverlay gradient = Effects("gradient_overlay").gradientOverlays.at(0);
    // Both colour stops are indexed below, so a different count has to end the test here.
    ASSERT_EQ(gradient.gradient.colours.size(), 2u);
    EXPECT_DOUBLE_EQ(gradient.gradient.colours[0].midpoint, 0.25);
    EXPECT_EQ(gradient.gradient.colours[1].location, 1);
    EXPECT_DOUBLE_EQ(gradient.gradient.opacities[1].opacity, 0.4);
    EXPECT_EQ(gradient.gradient.smoothness, 0);
    EXPECT_EQ(gradient.placement.style, GradientStyle::kRadial);
    EXPECT_TRUE(gradient.placement.reverse);
    EXPECT_FALSE(gradient.placement.alignWithLayer);
    EXPECT_DOUBLE_EQ(gradient.placement.scale, 0.5);
    EXPECT_DOUBLE_EQ(gradient.placement.offsetY, -0.2);
    const PatternOverlay pattern = Effects("pattern_overlay").patternOverlays.at(0);
    EXPECT_EQ(pattern.placement.pattern.id, "b2a1");
    EXPECT_EQ(pattern.placement.phaseY, 2);
    const LayerEffects strokes = Effects("stroke");
    // One block can carry several strokes. They are told apart by index, so the order of the list
    // is checked along with the positions.
    ASSERT_EQ(strokes.strokes.size(), 3u);
    EXPECT_EQ(strokes.strokes[0].position, StrokePosition::kOutside);
    EXPECT_EQ(strokes.strokes[1].position, StrokePosition::kInside);
    EXPECT_EQ(strokes.strokes[2].position, StrokePosition::kCentre);
    EXPECT_EQ(strokes.strokes[2].size, 2);
    // The bevel in this same block is the one BevelAndEmboss uses to check the default values.
    ASSERT_EQ(strokes.bevels.size(), 1u);
    EXPECT_TRUE(strokes.bevels[0].enabled);
}

// A stroke painted with a pattern names its link and offset otherwise than the overlay does.
TEST(LayerStyleParseTest, PatternStrokeTakesItsLinkAndOffset) {
    LayerEffects effects;
    // Builds a block with a single stroke; the nested lambdas write the objects that lie inside
    // it.
    const psdtest::Bytes block = psdtest::EffectsBlock([](psdtest::DescriptorWriter& root) {
        root.Object("FrFX", "FrFX", [](psdtest::DescriptorWriter& s) {
            s.Bool("enab", true);
            // The enumerated value Ptrn selects the pattern fill, and the object written next
            // under the key of the same name says which pattern that is.
            s.Enum("PntT", "FrFl", "Ptrn");
            s.Object("Ptrn", "Ptrn", [](psdtest::DescriptorWriter& p) { p.Text("Idnt", u"p1"); });
            // The link is written as false and must arrive as alignWithLayer false.
            s.Bool("Lnkd", false);
            // The offset becomes the pattern's phase with its signs kept: 3 across and -4 down
            // give phaseX 3 and phaseY -4.
            s.Object("Ofst", "Pnt ", [](psdtest::DescriptorWriter& p) {
                p.Double("Hrzn", 3);
                p.Double("Vrtc", -4);
            });
        });
    });
    ASSERT_FALSE(ParseLayerEffects(block, effects).has_value());
    ASSERT_EQ(effects.strokes.size(), 1u);
    const PatternPlacement& placement = effects.strokes[0].pattern;
    EXPECT_EQ(effects.strokes[0].fill, StrokeFill::kPattern);
    EXPECT_EQ(placement.pattern.id, "p1");
    EXPECT_FALSE(placement.alignWithLayer);
    EXPECT_EQ(placement.phaseX, 3);
    EXPECT_EQ(placement.phaseY, -4);
}

TEST(LayerStyleParseTest, FillLayers) {
    // One FillLayer serves all the parses below, so each check of kind also shows that a later
    // parse replaces what an earlier one left.
    FillLayer fill;
    ASSERT_FALSE(ParseFillLayer("SoCo", Fixture("fill_solid_colour"), fill).has_value());
    EXPECT_EQ(fill.kind, FillKind::kSolidColour);
    EXPECT_DOUBLE_EQ(fill.colour.values[1], 64.0 / 255);
    ASSERT_FALSE(ParseFillLayer("GdFl", Fixture("fill_gradient"), fill).has_value());
    EXPECT_EQ(fill.kind, FillKind::kGradient);
    EXPECT_EQ(fill.placement.style, GradientStyle::kDiamond);
    EXPECT_EQ(fill.gradient.colours.size(), 2u);
    ASSERT_FALSE(ParseFillLayer("PtFl", Fixture("fill_pattern"), fill).has_value());
    EXPECT_EQ(fill.pattern.pattern.name, "Checks");
    // These bytes parsed well under "SoCo" above, so the refusal can come from the unknown key
    // alone.
    EXPECT_TRUE(ParseFillLayer("levl", Fixture("fill_solid_colour"), fill).has_value());
}

// Later versions name the gradient's method beside it, on the fill or the effect ('gs99').
TEST(LayerStyleParseTest, GradientMethodIsReadFromItsHolder) {
    const struct {
        const char* method;
        GradientInterpolation expected;
    } cases[] = {{"Lnr ", GradientInterpolation::kLinear},
                 {"Perc", GradientInterpolation::kPerceptual},
                 {"Gcls", GradientInterpolation::kClassic}};
    for (const auto& c : cases) {
        psdtest::DescriptorWriter root("null");
        // The same black to white gradient is written in each pass, which leaves the method as the
        // one thing that can change the result.
        psdtest::WriteGradient(root, {0, 0, 0}, {255, 255, 255}, 100);
        root.Enum("gs99", "gradientInterpolationMethodType", c.method);
        // A new FillLayer for each pass keeps the method read in an earlier case from satisfying a
        // later one.
        FillLayer fill;
        ASSERT_FALSE(ParseFillLayer("GdFl", root.Versioned(), fill).has_value());
        EXPECT_EQ(fill.gradient.interpolation, c.expected) << c.method;
    }
}

// A book colour carries its entry's values in one of the models, told by their keys.
TEST(LayerStyleParseTest, BookColoursTakeTheModelTheyCarry) {
    // Writes a solid fill whose colour has the class BkCl: first the book and entry names, then
    // the components the caller adds. The parsed colour is returned, so the model it reports must
    // have been worked out from those component keys.
    const auto solid = [](const psdtest::DescriptorWriter::Body& values) {
        psdtest::DescriptorWriter root("null");
        root.Object("Clr ", "BkCl", [&](psdtest::DescriptorWriter& c) {
            c.Text("Bk  ", u"A book");
            c.Text("Nm  ", u"An entry");
            values(c);
        });
        FillLayer fill;
        EXPECT_FALSE(ParseFillLayer("SoCo", root.Versioned(), fill).has_value());
        return fill.colour;
    };
    // Lab components are not scaled: A is written as -20 and read back as -20 from index 1.
    const StyleColour lab = solid([](psdtest::DescriptorWriter& c) {
        c.Double("Lmnc", 60);
        c.Double("A   ", -20);
        c.Double("B   ", 30);
    });
    EXPECT_EQ(lab.model, StyleColourModel::kLab);
    EXPECT_DOUBLE_EQ(lab.values[1], -20);
    // Ink amounts are written as percentages and come back as fractions in the order cyan,
    // magenta, yellow, black, so a black of 25 is 0.25 at index 3.
    const StyleColour ink = solid([](psdtest::DescriptorWriter& c) {
        c.Double("Cyn ", 50);
        c.Double("Mgnt", 0);
        c.Double("Ylw ", 0);
        c.Double("Blck", 25);
    });
    EXPECT_EQ(ink.model, StyleColourModel::kCmyk);
    EXPECT_DOUBLE_EQ(ink.values[3], 0.25);
}

TEST(LayerStyleParseTest, RefusesDamagedBlocks) {
    psdtest::Bytes block = Fixture("drop_shadow");
    LayerEffects effects;
    block[3] = 1;  // an effects version other than 0
    EXPECT_TRUE(ParseLayerEffects(block, effects).has_value());
    // Takes a new copy, so that the changed version byte cannot be the cause of the next refusal.
    block = Fixture("drop_shadow");
    // Cutting three bytes off the end leaves the start of the block whole, so the parse gets as
    // far as the descriptor and reports that as the cause.
    block.resize(block.size() - 3);
    const auto failure = ParseLayerEffects(block, effects);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->cause, Failure::kBadDescriptor);
    // The same effects object went through both refused parses, and neither may leave a partly
    // read shadow in it.
    EXPECT_TRUE(effects.dropShadows.empty());
}

}  // namespace
