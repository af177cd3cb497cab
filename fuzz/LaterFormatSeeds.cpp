#include "fuzz/LaterFormatSeeds.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/PsdBuilder.h"

namespace {

using psdtest::Bytes;
using psdtest::Coding;
using psdtest::Document;
using psdtest::Layer;
using psdtest::Plane;
using psdtest::Version;

// Gradients of a few pixels; 32-bit planes of floats that leave [0, 1] at
// both ends.
constexpr std::int32_t kSeedWidth = 6;
constexpr std::int32_t kSeedHeight = 4;

std::vector<Plane> SeedPlanes(int count, int bits, std::int32_t width = kSeedWidth, std::int32_t height = kSeedHeight) {
    std::vector<Plane> planes;
    const std::int32_t scale = bits == 16 ? 257 : 1;
    for (int c = 0; c < count; ++c) {
        if (bits == 32) {
            planes.push_back(psdtest::FloatPlane(width, height, [c](std::int32_t x, std::int32_t y) {
                return 0.15f * static_cast<float>(x) - 0.1f * static_cast<float>(y) + 0.2f * static_cast<float>(c) - 0.1f;
            }));
        } else {
            planes.push_back(psdtest::Gradient(width, height, (5 + c) * scale, 23 * (c + 1) * scale, 30 * c * scale, bits));
        }
    }
    return planes;
}

// A layer of the given channel ids over a corner of the document, all coded alike.
Layer SeedLayer(const std::vector<std::int16_t>& ids, int bits, Coding coding, Version version = Version::Psd) {
    std::vector<std::pair<std::int16_t, Plane>> channels;
    const std::vector<Plane> planes = SeedPlanes(static_cast<int>(ids.size()), bits, 4, 3);
    for (std::size_t i = 0; i < ids.size(); ++i) channels.emplace_back(ids[i], planes[i]);
    return psdtest::MakeLayer(1, 1, 4, 5, channels, coding, version);
}

Document SeedDocument(std::uint16_t mode, int channels, int bits, Coding coding) {
    return psdtest::CompositeDocument(mode, SeedPlanes(channels, bits), coding);
}

// Large document: ZIP composite with alpha flagged as merged transparency, a
// ZIP layer and a predicted one, 8-byte lengths throughout.
Bytes PsbZipRgb() {
    Document doc = SeedDocument(psdtest::kRGB, 4, 8, Coding::Zip);
    doc.header.version = 2;
    Layer plain = SeedLayer({psdtest::kTransparencyId, 0, 1, 2}, 8, Coding::Zip, Version::Psb);
    plain.info = {psdtest::UnicodeNameBlock("Zip"), psdtest::LayerIdBlock(3)};
    Layer predicted = SeedLayer({0, 1, 2}, 8, Coding::ZipPredicted, Version::Psb);
    doc.layers.layers = {plain, predicted};
    doc.layers.storedCount = -2;
    return doc.Build();
}

// 16-bit RGB, composite ZIP with prediction; its layers in an Lr16 block,
// one with a user mask.
Bytes Rgb16PredictedLayerBlock() {
    Document doc = SeedDocument(psdtest::kRGB, 3, 16, Coding::ZipPredicted);
    Layer masked = SeedLayer({psdtest::kTransparencyId, 0, 1, 2, psdtest::kUserMaskId}, 16, Coding::ZipPredicted);
    masked.mask = psdtest::Mask(1, 1, 4, 5, 255, 0);
    doc.layers.globalInfo = {psdtest::LayersBlock("Lr16", {masked, SeedLayer({0, 1, 2}, 16, Coding::Zip)})};
    return doc.Build();
}

// Large 16-bit document: PackBits with 4-byte row counts, layers in an Lr16
// block whose 8-byte length the large format gives it.
Bytes PsbGray16LayerBlock() {
    Document doc = SeedDocument(psdtest::kGrayscale, 2, 16, Coding::PackBits);
    doc.header.version = 2;
    doc.layers.globalInfo = {
        psdtest::LayersBlock("Lr16", {SeedLayer({psdtest::kTransparencyId, 0}, 16, Coding::PackBits, Version::Psb)},
                             Version::Psb, -1)};
    return doc.Build();
}

// 32-bit RGB floats with merged transparency (Mt32): a predicted ZIP
// composite, the layers in an Lr32 block.
Bytes Rgb32PredictedLayerBlock() {
    Document doc = SeedDocument(psdtest::kRGB, 4, 32, Coding::ZipPredicted);
    doc.layers.globalInfo = {psdtest::Block("Mt32", {0, 0, 0, 1}),
                             psdtest::LayersBlock("Lr32", {SeedLayer({psdtest::kTransparencyId, 0, 1, 2}, 32, Coding::ZipPredicted),
                                                           SeedLayer({0, 1, 2}, 32, Coding::Raw)})};
    return doc.Build();
}

// 32-bit grayscale, raw composite, a ZIP layer in the layer info itself.
Bytes Gray32() {
    Document doc = SeedDocument(psdtest::kGrayscale, 1, 32, Coding::Raw);
    doc.layers.layers = {SeedLayer({psdtest::kTransparencyId, 0}, 32, Coding::Zip)};
    return doc.Build();
}

// 8-bit Lab with a merged-transparency alpha (Mtrn), PackBits, and a layer.
Bytes Lab8() {
    Document doc = SeedDocument(psdtest::kLab, 4, 8, Coding::PackBits);
    doc.layers.layers = {SeedLayer({psdtest::kTransparencyId, 0, 1, 2}, 8, Coding::PackBits)};
    doc.layers.globalInfo = {psdtest::Block("Mtrn", {0, 0, 0, 1})};
    return doc.Build();
}

// 16-bit Lab, ZIP composite, a predicted ZIP layer.
Bytes Lab16Zip() {
    Document doc = SeedDocument(psdtest::kLab, 3, 16, Coding::Zip);
    doc.layers.globalInfo = {psdtest::LayersBlock("Lr16", {SeedLayer({0, 1, 2}, 16, Coding::ZipPredicted)})};
    return doc.Build();
}

// Multichannel documents of two, three and four (as CMYK) plates, with a layer.
Bytes Multichannel(int plates, int bits, Coding coding) {
    Document doc = SeedDocument(psdtest::kMultichannel, plates, bits, coding);
    doc.layers.layers = {SeedLayer({0, 1}, bits, coding)};
    return doc.Build();
}

// 16-bit CMYK with alpha flagged by Mt16, ZIP.
Bytes Cmyk16MergedTransparency() {
    Document doc = SeedDocument(psdtest::kCMYK, 5, 16, Coding::Zip);
    doc.layers.globalInfo = {psdtest::Block("Mt16", {0, 0, 0, 1}),
                             psdtest::LayersBlock("Lr16", {SeedLayer({psdtest::kTransparencyId, 0, 1, 2, 3}, 16, Coding::Zip)})};
    return doc.Build();
}

// Groups in 'lsct' sections: an open group holding a closed one, each ended by
// its marker, layers with Unicode names and ids; ZIP layers.
Bytes Groups() {
    Document doc = SeedDocument(psdtest::kRGB, 3, 8, Coding::Raw);
    auto marker = [] {
        Layer layer = psdtest::MakeLayer(0, 0, 0, 0, {{0, psdtest::Fill(0, 0, 0)}});
        layer.info = {psdtest::GroupBlock(3), psdtest::UnicodeNameBlock("</Layer group>")};
        return layer;
    };
    auto folder = [](std::uint32_t kind, std::string_view name, std::uint32_t id) {
        Layer layer = psdtest::MakeLayer(0, 0, 0, 0, {{0, psdtest::Fill(0, 0, 0)}});
        layer.info = {psdtest::UnicodeNameBlock(name), psdtest::GroupBlock(kind), psdtest::LayerIdBlock(id)};
        return layer;
    };
    Layer inner = SeedLayer({psdtest::kTransparencyId, 0, 1, 2}, 8, Coding::Zip);
    inner.info = {psdtest::UnicodeNameBlock("Inner \xE2\x80\x94 \xC3\xA9"), psdtest::LayerIdBlock(7),
                  psdtest::GroupBlock(0)};
    Layer outer = SeedLayer({0, 1, 2}, 8, Coding::ZipPredicted);
    outer.info = {psdtest::UnicodeNameBlock("Outer")};
    doc.layers.layers = {marker(), marker(), inner, folder(2, "Closed", 8), outer, folder(1, "Open", 9)};
    return doc.Build();
}

// Grayscale with merged transparency and a masked layer: both offered RGBA.
Bytes Gray8MergedTransparency() {
    Document doc = SeedDocument(psdtest::kGrayscale, 2, 8, Coding::ZipPredicted);
    Layer masked = SeedLayer({0, psdtest::kUserMaskId}, 8, Coding::ZipPredicted);
    masked.mask = psdtest::Mask(2, 2, 4, 5, 0, 2);
    doc.layers.layers = {masked};
    doc.layers.storedCount = -1;
    return doc.Build();
}

// Indexed with a transparent index and a layer with transparency.
Bytes IndexedTransparentIndex() {
    Document doc = SeedDocument(psdtest::kIndexed, 1, 8, Coding::Zip);
    doc.resources = {psdtest::TransparentIndexResource(7)};
    doc.layers.layers = {SeedLayer({psdtest::kTransparencyId, 0}, 8, Coding::Zip)};
    return doc.Build();
}

// Large 32-bit document: layers in an Lr32 block with 8-byte lengths, raw.
Bytes PsbGray32LayerBlock() {
    Document doc = SeedDocument(psdtest::kGrayscale, 1, 32, Coding::Raw);
    doc.header.version = 2;
    doc.layers.globalInfo = {
        psdtest::LayersBlock("Lr32", {SeedLayer({psdtest::kTransparencyId, 0, psdtest::kUserMaskId}, 32, Coding::Raw, Version::Psb)},
                             Version::Psb)};
    return doc.Build();
}

// Large document: blocks whose keys take 8-byte lengths there (LMsk, FMsk,
// lnk2 in the global information; a layer's Mt16 and FEid), its layers in a
// Layr block, a section by 'lsdk'.
Bytes PsbLongBlocks() {
    Document doc = SeedDocument(psdtest::kRGB, 3, 8, Coding::PackBits);
    doc.header.version = 2;
    Layer layer = SeedLayer({0, 1, 2}, 8, Coding::PackBits, Version::Psb);
    layer.info = {psdtest::Block("FEid", {1, 2, 3, 4}), psdtest::GroupBlock(0, "lsdk"), psdtest::Block("Mt16", {})};
    doc.layers.globalInfo = {psdtest::Block("LMsk", Bytes(10, 0)), psdtest::LayersBlock("Layr", {layer}, Version::Psb),
                             psdtest::Block("FMsk", Bytes(4, 1)), psdtest::Block("lnk2", Bytes(6, 9))};
    return doc.Build();
}

// Damaged ZIP data: a layer channel whose stream ends short of its rows, one
// that is no zlib stream, and a composite stream cut in half.
Bytes DamagedZip() {
    Document doc = SeedDocument(psdtest::kRGB, 3, 16, Coding::Zip);
    Bytes composite = psdtest::CompositeData(doc.composite.channels, Coding::Zip);
    composite.resize(composite.size() / 2);
    doc.composite.raw = composite;
    Layer layer = SeedLayer({0, 1, 2}, 16, Coding::ZipPredicted);
    Bytes& shortStream = layer.channels[0].data;
    shortStream = psdtest::ChannelData(psdtest::Fill(4, 2, 1000, 16), Coding::ZipPredicted);
    layer.channels[1] = psdtest::RawChannel(1, {0, 2, 'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'});
    doc.layers.layers = {layer};
    return doc.Build();
}

}  // namespace

std::vector<psdtest::NamedDocument> LaterFormatSeeds() {
    return {{"later_psb_zip_rgb", PsbZipRgb()},
            {"later_rgb16_predicted_lr16", Rgb16PredictedLayerBlock()},
            {"later_psb_gray16_lr16", PsbGray16LayerBlock()},
            {"later_rgb32_predicted_lr32", Rgb32PredictedLayerBlock()},
            {"later_gray32_zip_layer", Gray32()},
            {"later_lab8_merged_transparency", Lab8()},
            {"later_lab16_zip", Lab16Zip()},
            {"later_multichannel2", Multichannel(2, 8, Coding::Raw)},
            {"later_multichannel3_zip", Multichannel(3, 8, Coding::Zip)},
            {"later_multichannel4_16_predicted", Multichannel(4, 16, Coding::ZipPredicted)},
            {"later_cmyk16_mt16", Cmyk16MergedTransparency()},
            {"later_groups", Groups()},
            {"later_gray8_merged_transparency", Gray8MergedTransparency()},
            {"later_indexed_transparent_index", IndexedTransparentIndex()},
            {"later_psb_gray32_lr32", PsbGray32LayerBlock()},
            {"later_psb_long_blocks", PsbLongBlocks()},
            {"later_damaged_zip", DamagedZip()}};
}

