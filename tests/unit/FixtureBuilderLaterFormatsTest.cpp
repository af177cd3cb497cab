// The fixture builder's later formats, checked on the bytes: large-document
// length fields, 4-byte PackBits row counts, ZIP channel data, additional-
// information blocks (padding, length widths, the layers blocks) and a
// 40000 × 40000 document made of runs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "hostkit/Handles.h"
#include "pixels/ZipRows.h"
#include "tests/support/PackBitsEncoder.h"
#include "tests/support/PsdBuilder.h"

namespace {

using psdtest::Bytes;
using psdtest::Coding;
using psdtest::Version;

// Reads a big-endian number of up to 8 bytes: 01 2C gives 300. The checked at() throws on a wrong
// offset, so a layout mistake ends the test instead of reading past the file.
std::uint64_t Load(const Bytes& bytes, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v = (v << 8) | bytes.at(at + i);
    return v;
}

psdtest::Document GrayDocument(Version version, Coding coding) {
    psdtest::Document doc = psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Gradient(300, 2, 1, 7)}, coding);
    // Must agree with the version passed to MakeLayer below, because the layer's row counts and
    // the file's length fields both depend on it.
    doc.header.version = static_cast<std::uint16_t>(version);
    doc.layers.layers = {psdtest::MakeLayer(0, 0, 2, 3, {{0, psdtest::Gradient(3, 2, 5, 1)}}, coding, version)};
    return doc;
}

TEST(FixtureBuilderLaterFormats, LargeDocumentsWriteWideLengthsAndRowCounts) {
    psdtest::Layout layout;
    const Bytes file = GrayDocument(Version::Psb, Coding::PackBits).Build(&layout);
    EXPECT_EQ(Load(file, 4, 2), 2u);
    // The section's length is the 8-byte field right before its start and covers everything up to
    // the composite.
    EXPECT_EQ(Load(file, layout.layerSectionStart - 8, 8), layout.compositeStart - layout.layerSectionStart);
    const std::size_t info = layout.layerSectionStart;
    EXPECT_EQ(Load(file, info, 8) % 2, 0u);  // I, padded even
    EXPECT_EQ(layout.layerRecordsStart, info + 8 + 2);
    // Within the record, the rectangle takes 16 bytes, the channel count 2 and the channel id 2;
    // the channel's length comes next.
    const std::size_t channelLength = layout.recordStarts[0] + 16 + 2 + 2;
    const Bytes layerChannel = psdtest::ChannelData(psdtest::Gradient(3, 2, 5, 1), Coding::PackBits, {}, Version::Psb);
    EXPECT_EQ(Load(file, channelLength, 8), layerChannel.size());
    // Finding the signature exactly 8 bytes on proves that the length field is 8 bytes wide and
    // that only one channel is listed.
    EXPECT_EQ(Load(file, channelLength + 8, 4), Load(Bytes{'8', 'B', 'I', 'M'}, 0, 4));
    // The composite: code 1, then one 4-byte count per row.
    const std::size_t table = layout.compositeStart + 2;
    EXPECT_EQ(Load(file, layout.compositeStart, 2), 1u);
    const Bytes row0 = psdtest::PackBitsEncode(psdtest::Gradient(300, 2, 1, 7).RowBytes(0));
    EXPECT_EQ(Load(file, table, 4), row0.size());
    // The first row's data starts 8 bytes into the table, after the counts of the two rows.
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(table + 8),
                    file.begin() + static_cast<std::ptrdiff_t>(table + 8 + row0.size())), row0);
    // The same document as a 3.0 file keeps its 4- and 2-byte fields.
    EXPECT_EQ(GrayDocument(Version::Psd, Coding::PackBits).Build().size() + 4 + 4 + 4 + 2 * 2 + 2 * 2, file.size());
}

// Rows read back through the plug-in's own inflater.
Bytes InflatedRows(const Bytes& channelData, const psdtest::Plane& plane, bool predicted) {
    struct Source final : ByteSource {
        const Bytes* bytes;
        std::size_t at = 2;  // after the compression code
        Result Read(std::uint8_t* into, std::size_t count) override {
            // A read near the end returns what is left, down to 0, and reports the count
            // delivered.
            const std::size_t n = std::min(count, bytes->size() - at);
            std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(at), n, into);
            at += n;
            return {Status::Ok, n};
        }
    } source;
    source.bytes = &channelData;
    ZipChannelShape shape;
    shape.width = plane.width;
    shape.depth = plane.bits;
    shape.rows = plane.height;
    shape.predicted = predicted;
    // Declared before the inflater, which is given its address, so that it is destroyed after it.
    hostkit::Handles handles;
    // The size given is that of the compressed bytes alone, without the 2-byte code that the
    // source also skips.
    ZipRowInflater inflater(source, channelData.size() - 2, shape, ZipWork{&handles});
    Bytes out, row(inflater.RowBytes());
    for (std::int32_t y = 0; y < plane.height; ++y) {
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(inflater.ReadRow(row.data()), ZipResult::Ok);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

TEST(FixtureBuilderLaterFormats, ZipChannelsAtEachDepth) {
    const std::vector<psdtest::Plane> planes = {
        psdtest::Gradient(37, 5, 3, 11), psdtest::Gradient(29, 4, 4099, 77, 65000, 16),
        psdtest::FloatPlane(23, 3, [](std::int32_t x, std::int32_t y) { return 0.01f * static_cast<float>(x) - 0.1f * y; })};
    for (const psdtest::Plane& plane : planes) {
        for (const Coding coding : {Coding::Zip, Coding::ZipPredicted}) {
            SCOPED_TRACE(plane.bits);
            const Bytes data = psdtest::ChannelData(plane, coding);
            // The enumerator's number is the compression code as stored in the file.
            EXPECT_EQ(Load(data, 0, 2), static_cast<std::uint64_t>(coding));
            // Both codings must give back the same plain rows; for the predicted one the inflater
            // also has to undo the prediction.
            EXPECT_EQ(InflatedRows(data, plane, coding == Coding::ZipPredicted), psdtest::PlaneRows(plane));
        }
    }
    // 32-bit rows are big-endian floats.
    EXPECT_EQ(psdtest::FloatPlane(2, 1, [](std::int32_t x, std::int32_t) { return x ? -2.0f : 1.0f; }).RowBytes(0),
              (Bytes{0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0}));
}

TEST(FixtureBuilderLaterFormats, GlobalBlocksArePaddedAndHoldTheLayers) {
    const std::vector<psdtest::Layer> layers = {psdtest::MakeLayer(0, 0, 1, 3, {{0, psdtest::Fill(3, 1, 9, 16)}})};
    for (const Version version : {Version::Psd, Version::Psb}) {
        SCOPED_TRACE(static_cast<int>(version));
        const std::size_t lengthBytes = version == Version::Psb ? 8 : 4;
        psdtest::Document doc;
        doc.header.version = static_cast<std::uint16_t>(version);
        doc.header.depth = 16;
        // There are no layers here, so this asks for the layer info to be written anyway, holding
        // nothing but a zero count.
        doc.layers.writeLayerInfo = true;
        doc.layers.globalInfo = {psdtest::LayersBlock("Lr16", layers, version, -1), psdtest::Block("Mt16"),
                                 psdtest::Block("zzzz", {1, 2, 3}, 0xFFFFFFF0u)};
        psdtest::Layout layout;
        const Bytes file = doc.Build(&layout);
        // Empty layer info (I = 2: the count), then a global mask length of 0.
        std::size_t at = layout.layerSectionStart;
        EXPECT_EQ(Load(file, at, lengthBytes), 2u);
        at += lengthBytes + 2;
        EXPECT_EQ(Load(file, at, 4), 0u);
        at += 4;
        // Lr16: the layers as the layer info would hold them, padded to 4.
        psdtest::Document reference = doc;
        // Builds the same layers in the ordinary layer info to get the bytes expected inside the
        // block. The stored count of -1 matches the one given to LayersBlock, and padding is off
        // because the block does its own, outside the length it states.
        reference.layers.globalInfo.clear();
        reference.layers.layers = layers;
        reference.layers.storedCount = -1;
        reference.layers.padLayerInfo = false;
        psdtest::Layout referenceLayout;
        const Bytes referenceFile = reference.Build(&referenceLayout);
        const std::size_t infoStart = referenceLayout.layerSectionStart + lengthBytes;
        const Bytes expected(referenceFile.begin() + static_cast<std::ptrdiff_t>(infoStart),
                             referenceFile.begin() + static_cast<std::ptrdiff_t>(infoStart + Load(referenceFile, infoStart - lengthBytes, lengthBytes)));
        // Loading eight characters as one number compares the signature and the key in one step.
        EXPECT_EQ(Load(file, at, 8), Load(Bytes{'8', 'B', 'I', 'M', 'L', 'r', '1', '6'}, 0, 8));
        EXPECT_EQ(Load(file, at + 8, lengthBytes), expected.size());
        at += 8 + lengthBytes;
        EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                        file.begin() + static_cast<std::ptrdiff_t>(at + expected.size())), expected);
        // Rounds up to a multiple of 4, so 45 becomes 48 and 48 stays. The stated length is
        // unpadded, so the padding has to be skipped separately.
        at += (expected.size() + 3) / 4 * 4;
        // Mt16: no data; then the unknown key's 4-byte huge claim and 3 bytes padded to 4.
        EXPECT_EQ(Load(file, at + 4, 4), Load(Bytes{'M', 't', '1', '6'}, 0, 4));
        EXPECT_EQ(Load(file, at + 8, lengthBytes), 0u);
        at += 8 + lengthBytes;
        // This key's length stays 4 bytes wide in both versions, unlike the two before it, so its
        // data is at 12 and not at 8 + lengthBytes.
        EXPECT_EQ(Load(file, at + 8, 4), 0xFFFFFFF0u);
        EXPECT_EQ(Load(file, at + 12, 4), 0x01020300u);
        // 8 bytes of signature and key, 4 of length and 4 of padded data bring the last block
        // right up to the composite. The false length does not move anything.
        EXPECT_EQ(at + 16, layout.compositeStart);
    }
}

TEST(FixtureBuilderLaterFormats, LayerBlocksFollowTheNameUnpadded) {
    psdtest::Layer layer = psdtest::MakeLayer(0, 0, 1, 1, {{0, psdtest::Fill(1, 1, 0)}});
    layer.name = "ab";  // length byte and name padded to 4
    // The name takes one, two, three and four UTF-8 bytes for its four characters. The last lies
    // outside the 16-bit range and becomes the pair D83D DE00, so the block stores five units.
    layer.info = {psdtest::UnicodeNameBlock("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), psdtest::LayerIdBlock(7),
                  psdtest::GroupBlock(3, "lsdk")};
    psdtest::Document doc;
    doc.layers.layers = {layer};
    psdtest::Layout layout;
    const Bytes file = doc.Build(&layout);
    // Past the rectangle (16), the channel count (2) and one channel entry of id and 4-byte length
    // (6), the 12 bytes are the signature, the blend key and four single-byte fields.
    const std::size_t extra = layout.recordStarts[0] + 16 + 2 + 6 + 12;
    const std::size_t blocks = extra + 4 + 4 + 4 + 4;  // E, mask length, blending length, name
    // The length 14 is the 4-byte unit count plus five 2-byte units. It is no multiple of 4, so
    // this block shows whether padding was added: the next one must start right after these 26
    // bytes.
    const Bytes luni = {'8', 'B', 'I', 'M', 'l', 'u', 'n', 'i', 0, 0, 0, 14, 0, 0, 0, 5,
                        0, 'A', 0, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00};
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(blocks),
                    file.begin() + static_cast<std::ptrdiff_t>(blocks + luni.size())), luni);
    // The two blocks after the name are 16 bytes each: signature, key, length and one 4-byte
    // value. That puts the keys at 4 and 20 and the values at 12 and 28.
    EXPECT_EQ(Load(file, blocks + luni.size() + 4, 4), Load(Bytes{'l', 'y', 'i', 'd'}, 0, 4));
    EXPECT_EQ(Load(file, blocks + luni.size() + 12, 4), 7u);
    EXPECT_EQ(Load(file, blocks + luni.size() + 20, 4), Load(Bytes{'l', 's', 'd', 'k'}, 0, 4));
    EXPECT_EQ(Load(file, blocks + luni.size() + 28, 4), 3u);
    // The extra data's length leaves out its own 4 bytes: 12 for the mask, blending and name
    // fields, 26 for the Unicode name and 32 for the other two blocks make 70.
    EXPECT_EQ(Load(file, extra, 4), 4 + 4 + 4 + luni.size() + 2 * 16);
}

TEST(FixtureBuilderLaterFormats, TransparentIndexResource) {
    const psdtest::Resource resource = psdtest::TransparentIndexResource(65535);
    EXPECT_EQ(resource.id, 1047);
    // The largest 16-bit value, stored in two bytes.
    EXPECT_EQ(resource.data, (Bytes{0xFF, 0xFF}));
}

TEST(FixtureBuilderLaterFormats, HugeDocumentOfRunsIsSmall) {
    constexpr std::int32_t kSide = 40000;
    psdtest::Document doc =
        psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::UniformPlane(kSide, kSide, 200)}, Coding::PackBits);
    // A side of 40000 is beyond the 30000 that the ordinary format allows, so the file must be a
    // large document.
    doc.header.version = 2;
    doc.layers.layers = {psdtest::MakeLayer(0, 0, kSide, 2, {{0, psdtest::UniformPlane(2, kSide, 10)}},
                                            Coding::PackBits, Version::Psb),
                         psdtest::MakeLayer(7, 7, 9, 9, {{0, psdtest::Fill(2, 2, 1)}})};
    psdtest::Layout layout;
    const Bytes file = doc.Build(&layout);
    // A row of 40000 bytes is 313 runs of 128 (2 bytes each) and one of 64.
    const std::size_t codedRow = 2 * (kSide / 128 + 1);
    EXPECT_EQ(Load(file, layout.compositeStart + 2, 4), codedRow);
    // The 2-byte code and 40000 rows of 4 + 626 bytes make 25200002, with nothing after the
    // composite.
    EXPECT_EQ(file.size(), layout.compositeStart + 2 + std::size_t{kSide} * (4 + codedRow));
    EXPECT_LT(file.size(), 30u << 20);

    // At one bit a pixel the same document is a few MB: 40 runs a row.
    psdtest::Document bitmap =
        psdtest::CompositeDocument(psdtest::kBitmap, {psdtest::UniformPlane(kSide, kSide, 1, 1)}, Coding::PackBits);
    bitmap.header.version = 2;
    // A row is 5000 bytes, 39 runs of 128 and one of 8, so 80 bytes and a 4-byte count. Over 40000
    // rows that is 3.36 million bytes, under the limit of about 4.19 million.
    EXPECT_LT(bitmap.Build().size(), 4u << 20);
}

}  // namespace
