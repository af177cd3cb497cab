// Writes the fuzzers' seed corpus: fuzz_make_seeds DIR writes DIR/import/*.psd
// (the sweep fixtures, and small documents of the later format's features,
// built by the test fixture builder), DIR/rows/*.bin
// (row-reader inputs: the header FuzzRows.cpp describes, then channel bytes)
// and DIR/blockwalk/*.bin (raw deflate streams of every block type).
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/HostileFixtures.h"
#include "tests/support/PackBitsEncoder.h"
#include "tests/support/PsdBuilder.h"

namespace {

using psdtest::Bytes;
using psdtest::Coding;
using psdtest::Document;
using psdtest::Layer;
using psdtest::Plane;
using psdtest::Version;

void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct RowSeed {
    std::string name;
    std::uint8_t mode;  // depth, compression and flags, as FuzzRows.cpp reads byte 0
    psdtest::Plane plane;
    bool packBits;
    bool zip = false;  // the rows as one zlib stream (predicted when bit 6 of mode is set)
};

// The header of FuzzRows.cpp, then each row's bytes. PackBits rows are padded
// to one common byte count, the largest.
Bytes RowInput(const RowSeed& seed) {
    if (seed.zip) {
        Bytes out;
        psdtest::PutUInt8(out, seed.mode);
        psdtest::PutUInt16(out, static_cast<std::uint16_t>(seed.plane.width));
        psdtest::PutUInt16(out, 0);
        psdtest::PutUInt8(out, static_cast<std::uint8_t>(seed.plane.height));
        psdtest::PutBytes(out, psdtest::ZlibCompress(psdtest::PlaneRows(seed.plane, (seed.mode & 0x40) != 0)));
        return out;
    }
    std::vector<Bytes> rows;
    for (std::int32_t y = 0; y < seed.plane.height; ++y) rows.push_back(seed.plane.RowBytes(y));
    if (seed.packBits) rows = psdtest::PackBitsRows(seed.plane);
    std::size_t byteCount = 0;
    for (const Bytes& row : rows) byteCount = std::max(byteCount, row.size());

    Bytes out;
    psdtest::PutUInt8(out, seed.mode);
    psdtest::PutUInt16(out, static_cast<std::uint16_t>(seed.plane.width));
    psdtest::PutUInt16(out, static_cast<std::uint16_t>(byteCount));
    psdtest::PutUInt8(out, static_cast<std::uint8_t>(seed.plane.height));
    for (Bytes row : rows) {
        row.resize(byteCount, 0x80);  // a repeat header with nothing after it: ends the row
        psdtest::PutBytes(out, row);
    }
    return out;
}

std::vector<RowSeed> RowSeeds() {
    // byte 0: depth in bits 0-1 (0: 1, 1: 8, 2: 16), compression in bits 2-3 (0 raw, 1 PackBits, 2 code 2),
    // CMYK inversion bit 4, wide 16-bit samples bit 5; for the ZIP rows, prediction bit 6 and
    // 32-bit floats for 16 bits bit 7.
    return {
        {"raw8", 0x01, psdtest::Gradient(37, 4, 3, 7), false},
        {"packbits8", 0x05, psdtest::Gradient(300, 3, 0, 1), true},
        {"packbits8_cmyk", 0x15, psdtest::Fill(130, 2, 33), true},
        {"raw1", 0x00, psdtest::Checker(13, 3), false},
        {"packbits1", 0x04, psdtest::Checker(70, 2), true},
        {"raw16", 0x02, psdtest::Gradient(9, 3, 1000, 7000, 0, 16), false},
        {"packbits16_wide", 0x26, psdtest::Gradient(40, 2, 0, 3, 5, 16), true},
        {"code2_8", 0x09, psdtest::Gradient(8, 2, 5, 5), false},
        {"zip8", 0x01, psdtest::Gradient(37, 4, 3, 7), false, true},
        {"zip8_predicted", 0x41, psdtest::Gradient(300, 5, 1, 3), false, true},
        {"zip16_predicted", 0x42, psdtest::Gradient(40, 6, 300, 7, 5, 16), false, true},
        {"zip32_predicted", 0xC2, psdtest::FloatPlane(20, 3, [](std::int32_t x, std::int32_t y) { return 0.05f * x - 0.2f * y; }),
         false, true},
    };
}

// A raw deflate stream of input, flushed to a block boundary halfway when split.
Bytes RawDeflate(const Bytes& input, int level, int strategy, bool split) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return {};
    Bytes out(deflateBound(&stream, static_cast<uLong>(input.size())) + 64);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const std::size_t half = split ? input.size() / 2 : input.size();
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(half);
    deflate(&stream, split ? Z_FULL_FLUSH : Z_NO_FLUSH);
    stream.avail_in = static_cast<uInt>(input.size() - half);
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

struct StreamSeed {
    std::string name;
    int level;
    int strategy;
    bool split;
};

std::vector<StreamSeed> StreamSeeds() {
    return {{"stored", 0, Z_DEFAULT_STRATEGY, false},  {"fixed", 6, Z_FIXED, false},
            {"dynamic", 6, Z_DEFAULT_STRATEGY, false}, {"dynamic_two_blocks", 9, Z_DEFAULT_STRATEGY, true},
            {"huffman_only", 6, Z_HUFFMAN_ONLY, false}, {"runs", 1, Z_RLE, true}};
}


// ------------------------------------------------ later-format import seeds
// Small documents (a few hundred bytes each) of what only the later module
// reads: large documents, ZIP with and without prediction in the composite
// and in layers, 16- and 32-bit samples, Lab, multichannel, layers in Lr16 and
// Lr32 blocks, Unicode names, group sections and merged transparency.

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
            {"later_psb_long_blocks", PsbLongBlocks()}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const char* directory : {"import", "rows", "blockwalk"}) {
        std::error_code error;
        std::filesystem::create_directories(root / directory, error);
        if (error) {
            std::fprintf(stderr, "fuzz_make_seeds: cannot make %s: %s\n", (root / directory).string().c_str(),
                         error.message().c_str());
            return 1;
        }
    }
    for (const auto& fixtures : {psdtest::HostileFixtures(), psdtest::LaterDocumentFixtures(), LaterFormatSeeds()}) {
        for (const psdtest::NamedDocument& fixture : fixtures) Write(root / "import" / (fixture.name + ".psd"), fixture.bytes);
    }
    for (const RowSeed& seed : RowSeeds()) Write(root / "rows" / (seed.name + ".bin"), RowInput(seed));
    Bytes text;  // skewed and repetitive: zlib gives it dynamic codes
    for (int n = 0; n < 300; ++n) {
        const std::string line = "row " + std::to_string(n * 37 % 1000) + " of band " + std::to_string(n / 40) + "; ";
        text.insert(text.end(), line.begin(), line.end());
    }
    for (const StreamSeed& seed : StreamSeeds()) {
        Write(root / "blockwalk" / (seed.name + ".bin"), RawDeflate(text, seed.level, seed.strategy, seed.split));
    }
    return 0;
}
