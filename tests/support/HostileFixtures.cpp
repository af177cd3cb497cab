#include "tests/support/HostileFixtures.h"

#include <optional>
#include <utility>

namespace psdtest {
namespace {

constexpr std::int32_t kWidth = 7;
constexpr std::int32_t kHeight = 5;

std::vector<Plane> Planes(int count, int bits = 8) {
    std::vector<Plane> planes;
    const std::int32_t scale = bits == 16 ? 257 : 1;  // 16-bit samples that differ in their high bytes too
    for (int c = 0; c < count; ++c) {
        planes.push_back(Gradient(kWidth, kHeight, (3 + c) * scale, 17 * (c + 1) * scale, 40 * c * scale, bits));
    }
    return planes;
}

// Mask flags: bit 0 relative, bit 1 disabled, bit 2 inverted.
std::vector<Guide> SomeGuides() { return {{32 * 3, 0}, {32 * 2 + 16, 1}}; }

// RGB with guides and resolution: a PackBits composite with alpha, a layer with
// transparency, and a raw layer of colour channels only.
Bytes RgbLayersAndGuides() {
    Document doc = CompositeDocument(kRGB, Planes(4), Coding::PackBits);
    doc.resources = {ResolutionResource(150.0), GuidesResource(SomeGuides())};
    doc.layers.layers.push_back(MakeLayer(1, 1, 4, 6,
                                          {{kTransparencyId, Gradient(5, 3, 40, 9)},
                                           {0, Gradient(5, 3, 1, 2)},
                                           {1, Fill(5, 3, 200)},
                                           {2, Gradient(5, 3, 7, 3, 9)}},
                                          Coding::PackBits));
    Layer second = MakeLayer(0, 2, 2, 5, {{0, Fill(3, 2, 10)}, {1, Fill(3, 2, 20)}, {2, Gradient(3, 2, 5, 5)}});
    second.name = "Second";
    second.blendKey = {'m', 'u', 'l', ' '};
    second.opacity = 128;
    second.flags = 2;
    doc.layers.layers.push_back(second);
    return doc.Build();
}

// Layers with user masks: enabled inside the layer, inverted and reaching off
// two sides, disabled, relative, and a layer whose only channel is its mask.
// placeholder: the version info says the stored composite is only a placeholder.
Bytes RgbMasks(bool placeholder = false) {
    Document doc = CompositeDocument(kRGB, Planes(3));
    if (placeholder) doc.resources = {VersionInfoResource(false)};
    Layer inside = MakeLayer(0, 0, 4, 5,
                             {{kTransparencyId, Fill(5, 4, 200)}, {0, Gradient(5, 4, 9, 1)}, {1, Fill(5, 4, 3)},
                              {2, Fill(5, 4, 4)}, {kUserMaskId, Gradient(3, 2, 60, 30)}},
                             Coding::PackBits);
    inside.mask = Mask(1, 1, 3, 4, 255, 0);
    Layer inverted = MakeLayer(1, 1, 5, 6, {{0, Fill(5, 4, 1)}, {1, Fill(5, 4, 2)}, {2, Fill(5, 4, 3)},
                                            {kUserMaskId, Gradient(4, 6, 20, 10)}});
    inverted.mask = Mask(3, -1, 9, 3, 0, 4 | 1);
    Layer disabled = MakeLayer(0, 0, 2, 2, {{kUserMaskId, Fill(2, 2, 99)}, {0, Fill(2, 2, 5)}, {1, Fill(2, 2, 6)},
                                            {2, Fill(2, 2, 7)}});
    disabled.mask = Mask(0, 0, 2, 2, 255, 2);
    Layer maskOnly = MakeLayer(2, 2, 4, 4, {{kUserMaskId, Fill(2, 2, 128)}});
    maskOnly.mask = Mask(2, 2, 4, 4, 0, 0);
    doc.layers.layers = {inside, inverted, disabled, maskOnly};
    return doc.Build();
}

// 16-bit grayscale: a PackBits composite and a layer with transparency.
Bytes Gray16() {
    Document doc = CompositeDocument(kGrayscale, Planes(2, 16), Coding::PackBits);
    doc.layers.layers.push_back(MakeLayer(0, 1, 3, 5,
                                          {{kTransparencyId, Gradient(4, 3, 5000, 9000, 0, 16)},
                                           {0, Gradient(4, 3, 3000, 1000, 77, 16)}}));
    return doc.Build();
}

// 16-bit RGB composite, raw.
Bytes Rgb16() { return CompositeDocument(kRGB, Planes(3, 16)).Build(); }

// CMYK with a fifth (alpha) composite channel and a layer with transparency and a mask.
Bytes Cmyk(bool placeholder = false) {
    Document doc = CompositeDocument(kCMYK, Planes(5), Coding::PackBits);
    if (placeholder) doc.resources = {VersionInfoResource(false)};
    Layer layer = MakeLayer(0, 0, 3, 4,
                            {{kTransparencyId, Fill(4, 3, 250)}, {0, Gradient(4, 3, 11, 5)}, {1, Fill(4, 3, 60)},
                             {2, Fill(4, 3, 0)}, {3, Gradient(4, 3, 2, 30)}, {kUserMaskId, Fill(2, 2, 90)}},
                            Coding::PackBits);
    layer.mask = Mask(1, 1, 3, 3, 255, 0);
    doc.layers.layers.push_back(layer);
    return doc.Build();
}

// Indexed with its palette and a further channel.
Bytes Indexed() { return CompositeDocument(kIndexed, Planes(2), Coding::PackBits).Build(); }

// RGB with a colour profile (its bytes opaque to the module), after the
// resolution; and the same with the profile's length running past the file's end.
Bytes RgbProfile(std::optional<std::uint32_t> claimedLength) {
    Document doc = CompositeDocument(kRGB, Planes(3), Coding::PackBits);
    Resource profile = ColorProfileResource(Bytes(48, 0x3C));
    profile.size = claimedLength;
    doc.resources = {ResolutionResource(300.0), profile};
    return doc.Build();
}

// 1-bit bitmap, a width that does not fill the last byte.
Bytes Bitmap() {
    Document doc = CompositeDocument(kBitmap, {Checker(11, 3)}, Coding::PackBits);
    doc.resources = {GuidesResource({{32 * 5, 1}})};
    return doc.Build();
}

// Duotone: its colour-mode data kept opaque; a layer with a mask and no transparency.
Bytes Duotone() {
    Document doc = CompositeDocument(kDuotone, Planes(1));
    doc.colorModeData = Bytes(12, 0x5A);
    Layer layer = MakeLayer(1, 0, 5, 3, {{0, Gradient(3, 4, 30, 20)}, {kUserMaskId, Fill(3, 2, 64)}});
    layer.mask = Mask(2, 0, 4, 3, 255, 0);
    doc.layers.layers.push_back(layer);
    return doc.Build();
}

// A large document (8-byte lengths, 4-byte PackBits row counts) whose layers
// form a group: its end marker, a layer with transparency, its folder; each
// with a Unicode name or an id, and a merged-transparency block.
Bytes LargeDocumentGroup() {
    Document doc = CompositeDocument(kRGB, Planes(4), Coding::PackBits);
    doc.header.version = 2;
    Layer marker = MakeLayer(0, 0, 0, 0, {{0, Fill(0, 0, 0)}}, Coding::Raw, Version::Psb);
    marker.info = {GroupBlock(3), UnicodeNameBlock("</group>")};
    Layer inner = MakeLayer(1, 1, 4, 5,
                            {{kTransparencyId, Gradient(4, 3, 50, 7)}, {0, Gradient(4, 3, 3, 1)},
                             {1, Fill(4, 3, 90)}, {2, Gradient(4, 3, 1, 9, 4)}},
                            Coding::PackBits, Version::Psb);
    inner.info = {UnicodeNameBlock("Ebene \xC3\xBC"), LayerIdBlock(5)};
    Layer folder = MakeLayer(0, 0, 0, 0, {{0, Fill(0, 0, 0)}}, Coding::Raw, Version::Psb);
    folder.info = {GroupBlock(2, "lsdk"), LayerIdBlock(6)};
    doc.layers.layers = {marker, inner, folder};
    doc.layers.globalInfo = {Block("Mtrn", {0, 0, 0, 1})};
    return doc.Build();
}

// A 16-bit grayscale document whose layers lie in a global Lr16 block (the
// layer info empty), its count negative: the merged transparency.
Bytes Gray16LayerBlock() {
    Document doc = CompositeDocument(kGrayscale, Planes(2, 16), Coding::PackBits);
    doc.layers.globalInfo = {
        Block("abcd", {1, 2, 3}),
        LayersBlock("Lr16",
                    {MakeLayer(0, 1, 3, 4, {{0, Gradient(3, 3, 4000, 300, 0, 16)}, {kTransparencyId, Fill(3, 3, 40000, 16)}},
                               Coding::PackBits)},
                    Version::Psd, -1)};
    return doc.Build();
}

// ZIP everywhere, in more rows than a band of single rows: a composite of
// four channels in one stream with prediction, and a layer whose channels
// (transparency, colours, a user mask reaching off its bottom) are each a
// stream of their own.
Bytes ZipChannels() {
    Document doc = CompositeDocument(kRGB, Planes(4), Coding::ZipPredicted);
    Layer layer = MakeLayer(1, 0, 5, 6,
                            {{kTransparencyId, Gradient(6, 4, 90, 30)}, {0, Gradient(6, 4, 5, 11)}, {1, Fill(6, 4, 70)},
                             {2, Gradient(6, 4, 200, 3, 1)}, {kUserMaskId, Gradient(4, 3, 10, 50)}},
                            Coding::Zip);
    layer.mask = Mask(3, 1, 6, 5, 255, 0);
    doc.layers.layers = {layer};
    return doc.Build();
}

}  // namespace

std::vector<NamedDocument> HostileFixtures() {
    std::vector<NamedDocument> fixtures;
    fixtures.push_back({"rgb_layers_guides", RgbLayersAndGuides()});
    fixtures.push_back({"rgb_masks", RgbMasks()});
    fixtures.push_back({"gray16", Gray16()});
    fixtures.push_back({"rgb16", Rgb16()});
    fixtures.push_back({"cmyk", Cmyk()});
    fixtures.push_back({"indexed", Indexed()});
    fixtures.push_back({"bitmap", Bitmap()});
    fixtures.push_back({"duotone", Duotone()});
    fixtures.push_back({"rgb_profile", RgbProfile(std::nullopt)});
    fixtures.push_back({"rgb_profile_past_end", RgbProfile(0x7FFFFF00u)});
    return fixtures;
}

std::vector<NamedDocument> LaterDocumentFixtures() {
    std::vector<NamedDocument> fixtures;
    fixtures.push_back({"large_document_group", LargeDocumentGroup()});
    fixtures.push_back({"gray16_layer_block", Gray16LayerBlock()});
    fixtures.push_back({"zip_channels", ZipChannels()});
    // Composites rendered from the layers, delivered in every type offered.
    fixtures.push_back({"rgb_masks_placeholder", RgbMasks(true)});
    fixtures.push_back({"cmyk_placeholder", Cmyk(true)});
    return fixtures;
}

}  // namespace psdtest
