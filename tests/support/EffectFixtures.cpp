/*
 * Builds the bytes of layer-style and fill blocks, and a small document that uses one of them, out
 * of nested DescriptorWriter calls. The Write helpers add items to whatever descriptor they are
 * handed, so one helper serves a fill's root, an effect or a gradient stop. EffectsBlock wraps
 * effects in a root descriptor with a version word in front, while fill blocks are a bare
 * versioned descriptor. StyleBlockFixtures gathers both kinds under names, and
 * UndrawnRenderingDocument looks one of them up by name to attach to a layer.
 */
#include "tests/support/EffectFixtures.h"

namespace psdtest {

// Runs the caller's body on the root after the scale and the switch, so those two items come first
// in the block.
Bytes EffectsBlock(const DescriptorWriter::Body& body, double scalePercent) {
    DescriptorWriter root("null");
    root.UnitFloat("Scl ", "#Prc", scalePercent);
    root.Bool("masterFXSwitch", true);
    body(root);
    Bytes bytes;
    // The effects version is a plain 32-bit word outside the descriptor, so it goes in before the
    // bytes of Versioned, which begin with the descriptor's own version. The block thus opens with
    // 0, then 16.
    DescriptorWriter::PutU32(bytes, 0);
    // Bytes are taken only once the body has added its items; anything put in root after this
    // would be missing from the block.
    const Bytes descriptor = root.Versioned();
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
    return bytes;
}

// Adds the colour under the fixed key 'Clr ', so a descriptor can take one such colour; effects
// with other colour keys write theirs by hand. The body captures the components by reference and
// so relies on running before Object returns.
void WriteRgb(DescriptorWriter& holder, double red, double green, double blue) {
    holder.Object("Clr ", "RGBC", [&](DescriptorWriter& c) {
        c.Double("Rd  ", red);
        c.Double("Grn ", green);
        c.Double("Bl  ", blue);
    });
}

// Taking the colours as references to arrays of three lets callers pass a braced list such as {0,
// 0, 0}, while a list of four does not compile. The midpoint applies to the colour stops alone.
void WriteGradient(DescriptorWriter& holder, const double (&from)[3], const double (&to)[3], double endOpacity,
                   double midpointPercent) {
    holder.Object("Grad", "Grdn", [&](DescriptorWriter& g) {
        g.Text("Nm  ", u"Two stops");
        g.Enum("GrdF", "GrdF", "CstS");
        g.Double("Intr", 0);
        // Stops are unkeyed values of the list, hence ObjectValue and not Object. The first stop
        // has location 0 and the second 4096, in this list and in the opacity list below.
        g.List("Clrs", [&](DescriptorWriter& stops) {
            for (int i = 0; i < 2; ++i) {
                stops.ObjectValue("Clrt", [&](DescriptorWriter& stop) {
                    // Both arms are arrays of the same type, so this binds to from or to without
                    // copying.
                    const double (&rgb)[3] = i == 0 ? from : to;
                    WriteRgb(stop, rgb[0], rgb[1], rgb[2]);
                    stop.Enum("Type", "Clry", "UsrS");
                    stop.Integer("Lctn", i == 0 ? 0 : 4096);
                    // The cast drops any fraction: a midpoint of 25 is written as 25, one of 12.5
                    // as 12.
                    stop.Integer("Mdpn", static_cast<std::int32_t>(midpointPercent));
                });
            }
        });
        // Opacity has its own stops, separate from the colour stops. With endOpacity 40 they hold
        // 100 and 40, each with midpoint 50 whatever midpointPercent says.
        g.List("Trns", [&](DescriptorWriter& stops) {
            for (int i = 0; i < 2; ++i) {
                stops.ObjectValue("TrnS", [&](DescriptorWriter& stop) {
                    stop.UnitFloat("Opct", "#Prc", i == 0 ? 100 : endOpacity);
                    stop.Integer("Lctn", i == 0 ? 0 : 4096);
                    stop.Integer("Mdpn", 50);
                });
            }
        });
    });
}

namespace {

// Shared by the drop and inner shadows, which differ only in their key and blend mode. One passes
// the four-character 'Mltp' and the other the longer 'linearBurn', so ids of both lengths end up
// in the fixtures.
void WriteShadow(DescriptorWriter& s, const char* mode) {
    s.Bool("enab", true);
    s.Enum("Md  ", "BlnM", mode);
    WriteRgb(s, 10, 20, 30);
    s.UnitFloat("Opct", "#Prc", 60);
    s.Bool("uglg", false);
    s.UnitFloat("lagl", "#Ang", 45);
    s.UnitFloat("Dstn", "#Pxl", 3);
    s.UnitFloat("Ckmt", "#Prc", 25);
    s.UnitFloat("blur", "#Pxl", 4);
    s.UnitFloat("Nose", "#Prc", 0);
    s.Bool("layerConceals", false);
}

// Both glows share these values; the inner one carries one item more, 'glwS', which the outer one
// must do without.
void WriteGlow(DescriptorWriter& s, bool inner) {
    s.Bool("enab", true);
    s.Enum("Md  ", "BlnM", "Scrn");
    WriteRgb(s, 255, 255, 190);
    s.UnitFloat("Opct", "#Prc", 75);
    s.Enum("GlwT", "BETE", "PrBL");
    s.UnitFloat("Ckmt", "#Prc", 10);
    s.UnitFloat("blur", "#Pxl", 5);
    s.UnitFloat("Inpr", "#Prc", 50);
    if (inner) s.Enum("glwS", "IGSr", "SrcC");
}

}  // namespace

// Names are part of the contract: UndrawnRenderingDocument finds its style by the name "stroke".
// The effects come first, each in an EffectsBlock, and the three fills last, without that
// wrapping.
std::vector<NamedDocument> StyleBlockFixtures() {
    std::vector<NamedDocument> blocks;
    // The one effects block with a scale other than the default: 200 percent.
    blocks.push_back({"drop_shadow", EffectsBlock([](DescriptorWriter& root) {
                          root.Object("DrSh", "DrSh", [](DescriptorWriter& s) { WriteShadow(s, "Mltp"); });
                      }, 200)});
    blocks.push_back({"inner_shadow", EffectsBlock([](DescriptorWriter& root) {
                          root.Object("IrSh", "IrSh", [](DescriptorWriter& s) { WriteShadow(s, "linearBurn"); });
                      })});
    blocks.push_back({"outer_glow", EffectsBlock([](DescriptorWriter& root) {
                          root.Object("OrGl", "OrGl", [](DescriptorWriter& s) { WriteGlow(s, false); });
                      })});
    blocks.push_back({"inner_glow", EffectsBlock([](DescriptorWriter& root) {
                          root.Object("IrGl", "IrGl", [](DescriptorWriter& s) { WriteGlow(s, true); });
                      })});
    blocks.push_back({"satin", EffectsBlock([](DescriptorWriter& root) {
                          root.Object("ChFX", "ChFX", [](DescriptorWriter& s) {
                              s.Bool("enab", true);
                              s.Enum("Md  ", "BlnM", "Mltp");
                              WriteRgb(s, 0, 0, 0);
                              s.UnitFloat("Opct", "#Prc", 50);
                              s.Bool("Invr", true);
                              s.UnitFloat("lagl", "#Ang", 19);
                              s.UnitFloat("Dstn", "#Pxl", 11);
                              s.UnitFloat("blur", "#Pxl", 14);
                          });
                      })});
    blocks.push_back({"colour_overlay", EffectsBlock([](DescriptorWriter& root) {
                          root.Object("SoFi", "SoFi", [](DescriptorWriter& s) {
                              s.Bool("enab", true);
                              s.Enum("Md  ", "BlnM", "Ovrl");
                              s.UnitFloat("Opct", "#Prc", 80);
                              WriteRgb(s, 200, 0, 100);
                          });
                      })});
    blocks.push_back({"gradient_overlay", EffectsBlock([](DescriptorWriter& root) {
                          root.Object("GrFl", "GrFl", [](DescriptorWriter& s) {
                              s.Bool("enab", true);
                              s.Enum("Md  ", "BlnM", "Nrml");
                              s.UnitFloat("Opct", "#Prc", 100);
                              // Black to white, ending at 40 percent opacity, with the colour
                              // stops' midpoint at 25. The opacity stops keep 50, so a reader that
                              // mixes up the two lists gets a wrong number.
                              WriteGradient(s, {0, 0, 0}, {255, 255, 255}, 40, 25);
                              s.UnitFloat("Angl", "#Ang", 0);
                              s.Enum("Type", "GrdT", "Rdl ");
                              s.Bool("Rvrs", true);
                              s.Bool("Algn", false);
                              // This 'Scl ' lies in the descriptor of 'GrFl', apart from the
                              // root's item of the same key, which is 100 here.
                              s.UnitFloat("Scl ", "#Prc", 50);
                              // One offset is negative, so a lost sign shows.
                              s.Object("Ofst", "Pnt ", [](DescriptorWriter& p) {
                                  p.UnitFloat("Hrzn", "#Prc", 10);
                                  p.UnitFloat("Vrtc", "#Prc", -20);
                              });
                          });
                      })});
    blocks.push_back({"pattern_overlay", EffectsBlock([](DescriptorWriter& root) {
                          root.Object("patternFill", "patternFill", [](DescriptorWriter& s) {
                              s.Bool("enab", true);
                              s.Enum("Md  ", "BlnM", "Nrml");
                              s.UnitFloat("Opct", "#Prc", 100);
                              s.Object("Ptrn", "Ptrn", [](DescriptorWriter& p) {
                                  p.Text("Nm  ", u"Dots");
                                  p.Text("Idnt", u"b2a1");
                              });
                              s.UnitFloat("Scl ", "#Prc", 100);
                              // Same class 'Pnt ' as the gradient's offset, but its members are
                              // plain doubles without a unit.
                              s.Object("phase", "Pnt ", [](DescriptorWriter& p) {
                                  p.Double("Hrzn", 1);
                                  p.Double("Vrtc", 2);
                              });
                          });
                      })});
    blocks.push_back({"stroke", EffectsBlock([](DescriptorWriter& root) {
                          // Strokes lie in a list under one key, which is how a style holds
                          // several of the same effect. The three differ only in 'Styl'.
                          root.List("frameFXMulti", [](DescriptorWriter& list) {
                              for (const char* style : {"OutF", "InsF", "CtrF"}) {
                                  list.ObjectValue("FrFX", [&](DescriptorWriter& s) {
                                      s.Bool("enab", true);
                                      s.Enum("Styl", "FStl", style);
                                      s.Enum("PntT", "FrFl", "SClr");
                                      s.Enum("Md  ", "BlnM", "Nrml");
                                      s.UnitFloat("Opct", "#Prc", 100);
                                      s.UnitFloat("Sz  ", "#Pxl", 2);
                                      WriteRgb(s, 255, 0, 0);
                                  });
                              }
                          });
                          // UndrawnRenderingDocument relies on this item: it is the part of the
                          // style that the renderer names but does not draw. Without it the base
                          // layer's style would hold strokes alone.
                          root.Object("ebbl", "ebbl", [](DescriptorWriter& s) {
                              s.Bool("enab", true);
                              s.Enum("bvlS", "BESl", "Embs");
                          });
                      })});
    blocks.push_back({"bevel", EffectsBlock([](DescriptorWriter& root) {
                          root.Object("ebbl", "ebbl", [](DescriptorWriter& s) {
                              s.Bool("enab", true);
                              s.Enum("hglM", "BlnM", "CDdg");
                              // The two colours of this effect have keys of their own, so
                              // WriteRgb, which writes 'Clr ', does not fit.
                              s.Object("hglC", "RGBC", [](DescriptorWriter& c) {
                                  c.Double("Rd  ", 255);
                                  c.Double("Grn ", 255);
                                  c.Double("Bl  ", 0);
                              });
                              s.UnitFloat("hglO", "#Prc", 60);
                              s.Enum("sdwM", "BlnM", "linearBurn");
                              // A colour of another class, with four components instead of three:
                              // the class id tells a reader which members to expect.
                              s.Object("sdwC", "CMYC", [](DescriptorWriter& c) {
                                  c.Double("Cyn ", 0);
                                  c.Double("Mgnt", 0);
                                  c.Double("Ylw ", 0);
                                  c.Double("Blck", 100);
                              });
                              s.UnitFloat("sdwO", "#Prc", 40);
                              s.Enum("bvlT", "bvlT", "Slmt");
                              s.Enum("bvlS", "BESl", "PlEb");
                              s.Bool("uglg", false);
                              s.UnitFloat("lagl", "#Ang", 45);
                              s.UnitFloat("Lald", "#Ang", 60);
                              s.UnitFloat("srgR", "#Prc", 250);
                              s.UnitFloat("blur", "#Pxl", 9);
                              s.Enum("bvlD", "BESs", "Out ");
                              s.UnitFloat("Sftn", "#Pxl", 2);
                              s.Bool("useShape", true);
                              s.Bool("useTexture", true);
                          });
                      })});
    // Fill blocks start directly with the descriptor version: no effects version word, scale or
    // master switch comes before their items.
    DescriptorWriter solid("null");
    WriteRgb(solid, 255, 64, 0);
    blocks.push_back({"fill_solid_colour", solid.Versioned()});
    DescriptorWriter gradient("null");
    WriteGradient(gradient, {255, 0, 0}, {0, 0, 255}, 100);
    gradient.UnitFloat("Angl", "#Ang", 90);
    gradient.Enum("Type", "GrdT", "Dmnd");
    blocks.push_back({"fill_gradient", gradient.Versioned()});
    DescriptorWriter pattern("null");
    pattern.Object("Ptrn", "Ptrn", [](DescriptorWriter& p) {
        p.Text("Nm  ", u"Checks");
        p.Text("Idnt", u"c0ffee");
    });
    blocks.push_back({"fill_pattern", pattern.Versioned()});
    return blocks;
}

// Assembles the document in memory and builds it last, since Build turns the finished model into
// bytes. An adjustments of zero or less leaves the base layer alone.
Bytes UndrawnRenderingDocument(bool realMergedData, int adjustments) {
    Document doc = CompositeDocument(kRGB, {Fill(2, 1, 255), Fill(2, 1, 255), Fill(2, 1, 255)});
    doc.resources = {VersionInfoResource(realMergedData)};
    Bytes style;
    // The range-for keeps the returned vector alive only for the loop, so the bytes are copied
    // out. If no block had this name, style would stay empty and the layer's 'lfx2' block would
    // hold no data.
    for (const NamedDocument& block : StyleBlockFixtures()) {
        if (block.name == "stroke") style = block.bytes;
    }
    // The rectangle is top 0, left 0, bottom 1, right 2, which matches the planes of 2 by 1
    // samples. Channel 0 is full and the other two zero, with no transparency channel.
    Layer base = MakeLayer(0, 0, 1, 2, {{0, Fill(2, 1, 255)}, {1, Fill(2, 1, 0)}, {2, Fill(2, 1, 0)}});
    base.name = "Base";
    base.info = {Block("lfx2", style)};
    DescriptorWriter current("null");
    // These numbers have to agree with the 'brit' block below, as both describe the same
    // adjustment.
    current.Integer("Vrsn", 1).Integer("Brgh", 30).Integer("Cntr", -5).Integer("means", 127);
    current.Bool("Lab ", false).Bool("useLegacy", false).Bool("Auto", false);
    Layer adjustment;
    adjustment.name = "Brighter";
    // The old block holds big-endian 16-bit values: 0, 30 is 30; 0xFF, 0xFB is 65531 - 65536 = -5;
    // 0, 127 is 127. They are the 'Brgh', 'Cntr' and 'means' of the descriptor beside it.
    adjustment.info = {Block("brit", {0, 30, 0xFF, 0xFB, 0, 127, 0, 0}), Block("CgEd", current.Versioned())};
    doc.layers.layers = {base};
    // Copies go after the base, which keeps index 0 however many are asked for.
    for (int i = 0; i < adjustments; ++i) doc.layers.layers.push_back(adjustment);
    return doc.Build();
}

}  // namespace psdtest
