// The parse in the dialect of later documents (kPSDDialect) beside the 3.0
// one: header versions, sizes, modes and depths; large-document length widths;
// layers from the global layers blocks; the merged-transparency flag and the
// transparent index; the layers' further properties and group parents; a
// 40000 × 40000 large document.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/AdditionalInformation.h"
#include "hostkit/PropertyList.h"
#include "tests/unit/CollectedRows.h"
#include "tests/unit/ParseHarness.h"

namespace parsetest {
namespace {

using hostkit::PropertyEntry;
using psdtest::Block;
using psdtest::Coding;
using psdtest::Version;

// Fixture for tests that parse built documents. A test picks a dialect, parses, then may select a
// layer and decode it; Parse and SelectLayer leave their choice in the inherited format, count and
// list, which Transfer reads.
class ParseLater : public ParseTest {
protected:
    // Tests start in the later dialect and call UseDialect themselves when they want the 3.0 one.
    void SetUp() override { UseDialect(kPSDDialect); }

    // Replaces the document object rather than changing its dialect, so nothing from an earlier
    // parse survives. Call it before Parse: layers, flags and any pointer into the old doc are
    // gone afterwards.
    void UseDialect(const DocumentDialect& dialect) {
        doc = std::make_unique<CPS30Document>(dialect);
        // The new object starts without services, so they have to be attached again after each
        // replacement.
        doc->AttachServices(&env.handles(), &env.memory(), &env.host());
    }

    // Decodes the selected image (after a parse) with its first candidate.
    KroResult Transfer(const Bytes& file, Bytes* rows) {
        // The stream is opened afresh on the file, so the caller must pass the same bytes it
        // parsed; the offsets kept in doc refer to them.
        UseBytes(file);
        // AdjustFormat works on a copy, which leaves the fixture's selected format as the
        // selection made it.
        KroPixelFormat chosen = format;
        const StoreConversion conversion = AdjustFormat(*doc, list.pixelTypes[0], &chosen);
        HostHandle buffer(&env.handles());
        pixeltest::CollectedRows delivered(chosen.rowBytes);
        // Rows are decoded in bands limited by the dialect's own bandBytes, and the collector is
        // sized by the row length of the adjusted format, not of the selected one.
        const KroResult result =
            ReadImage(*doc, stream, chosen, conversion, buffer, delivered, doc->file.dialect.bandBytes);
        // Clearing first means a failed transfer hands back no rows, neither those of an earlier
        // call nor the ones delivered before the failure.
        rows->clear();
        if (result == kKroOk) *rows = delivered.bytes;
        CloseStream();
        return result;
    }
    // Makes a layer the current image by passing its own property list to SelectImage as the
    // selector. A following Transfer then decodes that layer instead of the composite that Parse
    // left selected.
    KroResult SelectLayer(std::int32_t index) {
        IKroPropertyList* selector = nullptr;
        EXPECT_EQ(doc->GetLayerProperties(index, &selector), kKroOk);
        const KroResult result = SelectImage(*doc, selector, &format, &count, &list);
        // The list is the caller's to release, once SelectImage has used it. The null check
        // matters because EXPECT_EQ lets the function go on after a failed GetLayerProperties.
        if (selector != nullptr) selector->Release();
        return result;
    }
};

// A 2 × 2 gray document filled with 9. The depth goes both to the plane and to the header, because
// the two must agree for the samples to be read correctly; the version's enum value is written as
// the header's version number.
psdtest::Document GrayDocument(Version version, std::uint16_t depth = 8) {
    psdtest::Document document = psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Fill(2, 2, 9, depth)});
    document.header.version = static_cast<std::uint16_t>(version);
    document.header.depth = depth;
    return document;
}

// Two layers with raw and PackBits channels, coded for the version.
std::vector<psdtest::Layer> TwoLayers(Version version) {
    // Bounds run top, left, bottom, right, while Gradient takes width before height. The second
    // layer, 1, 1, 4, 5, therefore has 3 rows of 4 columns; its samples start at 11 and grow by 3
    // a column and 7 a row.
    return {psdtest::MakeLayer(0, 0, 2, 3, {{0, psdtest::Gradient(3, 2, 5, 1)}}, Coding::Raw, version),
            psdtest::MakeLayer(1, 1, 4, 5, {{0, psdtest::Gradient(4, 3, 3, 7, 11)}}, Coding::PackBits, version)};
}

// ------------------------------------------------------------- header

TEST_F(ParseLater, HeaderLimitsAreCheckedByTheFormatChoice) {
    // Each case holds one header and the result expected from each dialect, so a limit that
    // belongs to one dialect only shows up as two different results.
    struct Case {
        const char* name;
        std::uint16_t version, mode, depth;
        std::uint32_t width, height;
        KroResult later, ps30;
    };
    // The limits are tried on both sides: 30000 passes and 30001 fails for version 1, 300000
    // passes and 300001 fails for version 2. The 3.0 dialect accepts even zero or oversized
    // version 1 dimensions here, but refuses version 2 and 32-bit depth.
    const Case cases[] = {
        {"3.0 document", 1, psdtest::kRGB, 8, 30000, 1, kKroOk, kKroOk},
        {"wider than 30000", 1, psdtest::kRGB, 8, 30001, 1, kKroErr_BadFormat, kKroOk},
        {"taller than 30000", 1, psdtest::kRGB, 8, 1, 30001, kKroErr_BadFormat, kKroOk},
        {"no columns", 1, psdtest::kRGB, 8, 0, 1, kKroErr_BadFormat, kKroOk},
        {"no rows", 1, psdtest::kGrayscale, 8, 1, 0, kKroErr_BadFormat, kKroOk},
        {"large document 300000", 2, psdtest::kRGB, 8, 300000, 300000, kKroOk, kKroErr_BadFormat},
        {"large document 300001", 2, psdtest::kRGB, 8, 300001, 1, kKroErr_BadFormat, kKroErr_BadFormat},
        {"version 3", 3, psdtest::kRGB, 8, 1, 1, kKroErr_BadFormat, kKroErr_BadFormat},
        {"version 0", 0, psdtest::kRGB, 8, 1, 1, kKroErr_BadFormat, kKroErr_BadFormat},
        {"32-bit gray", 1, psdtest::kGrayscale, 32, 2, 2, kKroOk, kKroErr_BadFormat},
        {"32-bit RGB", 1, psdtest::kRGB, 32, 2, 2, kKroOk, kKroErr_BadFormat},
        {"32-bit CMYK", 1, psdtest::kCMYK, 32, 2, 2, kKroErr_BadFormat, kKroErr_BadFormat},
        {"32-bit indexed", 1, psdtest::kIndexed, 32, 2, 2, kKroErr_BadFormat, kKroErr_BadFormat},
        {"64-bit RGB", 1, psdtest::kRGB, 64, 2, 2, kKroErr_BadFormat, kKroErr_BadFormat},
        {"17-bit RGB", 1, psdtest::kRGB, 17, 2, 2, kKroErr_BadFormat, kKroErr_BadFormat},
        {"mode 5", 1, 5, 8, 2, 2, kKroErr_BadFormat, kKroErr_BadFormat},
        {"mode 10", 1, 10, 8, 2, 2, kKroErr_BadFormat, kKroErr_BadFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The body stays a 1 × 1 RGB image while the header is overwritten below. A 300000 ×
        // 300000 header can still give kKroOk because parsing does not decode the composite's
        // rows.
        psdtest::Document document = psdtest::CompositeDocument(psdtest::kRGB, {psdtest::Fill(1, 1, 1), psdtest::Fill(1, 1, 2),
                                                                                psdtest::Fill(1, 1, 3)});
        document.header.version = c.version;
        document.header.mode = c.mode;
        document.header.depth = c.depth;
        document.header.width = c.width;
        document.header.height = c.height;
        // Indexed mode gets a palette, so that a refusal comes from the depth and not from missing
        // color data.
        if (c.mode == psdtest::kIndexed) document.colorModeData = psdtest::PalettePlanes(psdtest::TestPalette());
        UseDialect(kPSDDialect);
        EXPECT_EQ(Parse(document), c.later);
        UseDialect(kPS30Dialect);
        EXPECT_EQ(Parse(document), c.ps30);
    }
}

// The probe must accept a file that a full parse refuses: a version 1 header 30001 wide passes
// ReadHeaderInto, although Parse returns kKroErr_BadFormat for that width in this dialect.
TEST_F(ParseLater, TheProbeLooksAtSignatureAndVersionOnly) {
    psdtest::Document tooWide = GrayDocument(Version::Psd);
    tooWide.header.width = 30001;
    psdtest::Document version3 = GrayDocument(Version::Psd);
    version3.header.version = 3;
    PS30Header probed;  // the probe reads the header into a record of its own
    UseBytes(tooWide.Build());
    EXPECT_EQ(doc->ReadHeaderInto(stream, &probed), kKroOk);
    UseBytes(GrayDocument(Version::Psb).Build());
    EXPECT_EQ(doc->ReadHeaderInto(stream, &probed), kKroOk);
    // The version is copied out for the caller, so a large document can be told from an ordinary
    // one after the probe alone.
    EXPECT_EQ(probed.version, 2);
    UseBytes(version3.Build());
    EXPECT_EQ(doc->ReadHeaderInto(stream, &probed), kKroErr_BadFormat);
}

// Asks the dialects' acceptsSamples directly, with no file involved. The later dialect adds Lab
// and multichannel at 8 and 16 bits and 32 bits for gray and RGB only; indexed at 16 bits passes
// in both, and 4-bit RGB in neither.
TEST(LaterDocumentSamples, ModesAndDepthsOfEachDialect) {
    struct Case {
        std::uint32_t mode;
        std::int16_t depth;
        bool later, ps30;
    };
    const Case cases[] = {
        {kMode_Bitmap, 1, true, true},      {kMode_Grayscale, 32, true, false}, {kMode_RGB, 32, true, false},
        {kMode_CMYK, 32, false, false},     {kMode_Lab, 8, true, false},        {kMode_Lab, 16, true, false},
        {kMode_Lab, 32, false, false},      {kMode_Lab, 1, false, false},       {kMode_Multichannel, 8, true, false},
        {kMode_Multichannel, 16, true, false}, {kMode_Multichannel, 32, false, false}, {kMode_Duotone, 32, false, false},
        {kMode_Indexed, 16, true, true},    {6, 8, false, false},               {kMode_RGB, 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", depth " << c.depth);
        EXPECT_EQ(kPSDDialect.acceptsSamples(c.mode, c.depth), c.later);
        EXPECT_EQ(kPS30Dialect.acceptsSamples(c.mode, c.depth), c.ps30);
    }
}

// ------------------------------------------------ large-document lengths

TEST_F(ParseLater, LargeDocumentLayersAndTheirPixels) {
    psdtest::Document document = GrayDocument(Version::Psb);
    document.composite.coding = Coding::PackBits;  // 4-byte row counts
    // A step of 40 a column and 90 a row from 0 gives the samples 0, 40, 90, 130, all different,
    // so swapped rows or columns would show.
    document.composite.channels = {psdtest::Gradient(2, 2, 40, 90)};
    document.layers.layers = TwoLayers(Version::Psb);
    psdtest::Layout layout;
    const Bytes file = document.Build(&layout);
    ASSERT_EQ(Parse(file), kKroOk);
    ASSERT_EQ(doc->layerCount, 2);
    EXPECT_EQ(doc->file.layerSource, LayerSource::kLayerInfo);
    // The offsets the parser found are compared with those the builder recorded. A length field
    // read with the wrong width would shift them even if the layer count still came out right.
    EXPECT_EQ(static_cast<std::uint32_t>(doc->file.layerDataStart), layout.layerDataStart);
    EXPECT_EQ(doc->file.layerSectionLength, layout.layerSectionLength);
    EXPECT_EQ(doc->layers[1].channelLengths[0], document.layers.layers[1].channels[0].data.size());

    Bytes rows;
    // No layer has been selected yet, so this decodes the composite. It lies after the layer
    // section and is reached only if that section's length was read properly.
    ASSERT_EQ(Transfer(file, &rows), kKroOk);
    EXPECT_EQ(rows, (Bytes{0, 40, 90, 130}));
    ASSERT_EQ(SelectLayer(1), kKroOk);
    ASSERT_EQ(Transfer(file, &rows), kKroOk);
    ASSERT_EQ(rows.size(), 4u * 3u);
    EXPECT_EQ(rows[0], 11);
    // The last pixel, row 2 and column 3, is 11 + 14 + 9 = 34. Checking the far corner shows that
    // every PackBits row before it was stepped over by its right length.
    EXPECT_EQ(rows[2 * 4 + 3], 11 + 2 * 7 + 3 * 3);
}

TEST_F(ParseLater, LargeDocumentLengthsPastThirtyTwoBits) {
    psdtest::Document pastStream = GrayDocument(Version::Psb);
    pastStream.layers.layers = TwoLayers(Version::Psb);
    // The low 32 bits of this length are zero. If only they were kept, the section would look
    // empty and the parse would succeed, so the read error shows that the upper half counts.
    pastStream.layers.sectionLength = std::uint64_t{1} << 32;
    EXPECT_EQ(Parse(pastStream), kKroErr_ReadFailed);

    // A channel claiming 2^50 bytes is kept as a length past any stream: the
    // layers after it cannot be read.
    psdtest::Document hugeChannel = GrayDocument(Version::Psb);
    hugeChannel.layers.layers = TwoLayers(Version::Psb);
    hugeChannel.layers.layers[0].channels[0].length = std::uint64_t{1} << 50;
    const Bytes file = hugeChannel.Build();
    ASSERT_EQ(Parse(file), kKroOk);
    // The length is held at a fixed ceiling instead of being cut to 32 bits, where 2^50 would
    // become 0. The layer's total stays at the same ceiling rather than wrapping when channel
    // lengths are added.
    EXPECT_EQ(doc->layers[0].channelLengths[0], kBeyondAnyStream);
    EXPECT_EQ(doc->layers[0].channelDataLength, kBeyondAnyStream);
    // Selecting needs only the layer's record, so it succeeds. The failure comes in Transfer,
    // because the second layer's data starts after the first one's and so lies beyond the stream.
    ASSERT_EQ(SelectLayer(1), kKroOk);
    Bytes rows;
    EXPECT_EQ(Transfer(file, &rows), kKroErr_ReadFailed);
}

TEST_F(ParseLater, BlockLengthWidthsAndPadding) {
    for (const Version version : {Version::Psd, Version::Psb}) {
        SCOPED_TRACE(version == Version::Psb ? "large document" : "document");
        psdtest::Document document = GrayDocument(version);
        // Global blocks are padded to 4 bytes: the 3-byte block is followed by one pad byte.
        document.layers.globalInfo = {Block("abcd", {1, 2, 3}), Block("Mt16", {0, 0, 0, 1})};
        // A record's blocks are not padded; FXid has an 8-byte length in large documents.
        psdtest::Layer layer = TwoLayers(version)[0];
        // The layer id comes last, so 77 is found only if both blocks before it were stepped over
        // exactly. Taking four bytes for the large document's FXid length would read 0 and lose
        // the place; padding the one-byte block would lose it too.
        layer.info = {Block("FXid", {1, 2, 3}), Block("efgh", {4}), psdtest::LayerIdBlock(77)};
        document.layers.layers = {layer};
        ASSERT_EQ(Parse(document), kKroOk);
        EXPECT_TRUE(doc->file.mergedTransparency);
        ASSERT_EQ(doc->layerCount, 1);
        EXPECT_EQ(doc->layers[0].hasLayerId, 1);
        EXPECT_EQ(doc->layers[0].layerId, 77);
    }
}

// ---------------------------------------------------------- layer blocks

TEST_F(ParseLater, LayersFromGlobalBlocks) {
    struct Case {
        const char* key;
        LayerSource source;
    };
    for (const Case c : {Case{"Lr16", LayerSource::kLr16}, Case{"Lr32", LayerSource::kLr32},
                         Case{"Layr", LayerSource::kLayr}}) {
        SCOPED_TRACE(c.key);
        psdtest::Document document = GrayDocument(Version::Psd, 16);
        document.composite.channels = {psdtest::Fill(2, 2, 9, 16)};
        std::vector<psdtest::Layer> layers = {
            psdtest::MakeLayer(0, 0, 1, 2, {{0, psdtest::Gradient(2, 1, 1000, 0, 5, 16)}})};
        // An unknown block goes first, so the search has to step over it and its padding to find
        // the layers.
        document.layers.globalInfo = {Block("abcd", {7}), psdtest::LayersBlock(c.key, layers)};
        const Bytes file = document.Build();
        ASSERT_EQ(Parse(file), kKroOk);
        ASSERT_EQ(doc->layerCount, 1);
        EXPECT_EQ(doc->file.layerSource, c.source);
        EXPECT_FALSE(doc->file.mergedTransparency);
        ASSERT_EQ(SelectLayer(0), kKroOk);
        Bytes rows;
        ASSERT_EQ(Transfer(file, &rows), kKroOk);
        // The delivered rows have one byte a sample: 5 >> 8 is 0 and 1005 >> 8 is 3.
        EXPECT_EQ(rows, (Bytes{0, 1005 >> 8}));  // high bytes of 5 and 1005
    }
}

TEST_F(ParseLater, LayerBlockChoices) {
    const std::vector<psdtest::Layer> blockLayers = TwoLayers(Version::Psd);
    // The layer info's own layers win over a block's.
    psdtest::Document both = GrayDocument(Version::Psd);
    // One layer here against two in the block makes the layer count alone show which source was
    // used.
    both.layers.layers = {blockLayers[0]};
    both.layers.globalInfo = {psdtest::LayersBlock("Lr16", blockLayers)};
    ASSERT_EQ(Parse(both), kKroOk);
    EXPECT_EQ(doc->layerCount, 1);
    EXPECT_EQ(doc->file.layerSource, LayerSource::kLayerInfo);

    // A negative count in the block the layers come from marks merged transparency.
    psdtest::Document negative = GrayDocument(Version::Psd);
    // The stored count is -2 for two layers: its size gives the number of records and its sign
    // only sets the flag.
    negative.layers.globalInfo = {psdtest::LayersBlock("Lr32", blockLayers, Version::Psd, -2)};
    ASSERT_EQ(Parse(negative), kKroOk);
    EXPECT_EQ(doc->layerCount, 2);
    EXPECT_TRUE(doc->file.mergedTransparency);

    // The 3.0 dialect reads no block.
    UseDialect(kPS30Dialect);
    // The same file still parses without error; its blocks are passed over, so neither the layers
    // nor the flag appear.
    ASSERT_EQ(Parse(negative), kKroOk);
    EXPECT_EQ(doc->layerCount, 0);
    EXPECT_FALSE(doc->file.mergedTransparency);
}

// Damage to the block list itself costs only the layers found through it, and the parse still
// succeeds. Damage inside a layers block that was accepted, past its count, is a read error.
TEST_F(ParseLater, BrokenGlobalInformation) {
    const std::vector<psdtest::Layer> layers = TwoLayers(Version::Psd);
    struct Case {
        const char* name;
        std::vector<psdtest::InfoBlock> blocks;
        KroResult result;
        std::int16_t layerCount;
    };
    psdtest::InfoBlock wrongSignature = psdtest::LayersBlock("Lr16", layers);
    wrongSignature.signature = {'8', 'B', 'X', 'X'};
    psdtest::InfoBlock cutRecord = psdtest::LayersBlock("Lr16", layers);
    // The count of two is still intact, so records are expected and running out of bytes fails the
    // parse; layerCount must nevertheless stay 0.
    cutRecord.data.resize(26);  // inside the first record's blend signature
    psdtest::InfoBlock wideSignature = psdtest::LayersBlock("Lr16", layers);
    wideSignature.signature = {'8', 'B', '6', '4'};
    // The huge block hides a good Lr16 behind it, so the search must end there instead of looking
    // further. The overlong Lr16 holds a count of 1, yet gives no layers, because a block must fit
    // its section.
    const Case cases[] = {
        {"unknown key with a huge length first", {Block("huge", {}, std::uint64_t{0xFFFFFFF0}), psdtest::LayersBlock("Lr16", layers)}, kKroOk, 0},
        {"a layers block longer than the section", {Block("Lr16", {0, 1}, 100000)}, kKroOk, 0},
        {"no block signature", {wrongSignature}, kKroOk, 0},
        {"a layers block too short for a count", {Block("Lr16", {0})}, kKroOk, 0},
        {"a record cut short", {cutRecord}, kKroErr_ReadFailed, 0},
        {"8B64 signature", {wideSignature}, kKroOk, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psdtest::Document document = GrayDocument(Version::Psd);
        document.layers.globalInfo = c.blocks;
        EXPECT_EQ(Parse(document), c.result);
        EXPECT_EQ(doc->layerCount, c.layerCount);
    }
    // A global mask that claims more than the section: nothing after it is read.
    psdtest::Document longMask = GrayDocument(Version::Psd);
    // The bytes are a big-endian length of 0x1000, or 4096, with nothing behind it. Mtrn would set
    // the flag if it were reached, so a false flag shows that reading stopped at the mask.
    longMask.layers.globalMask = {0, 0, 0x10, 0};
    longMask.layers.globalInfo = {Block("Mtrn")};
    ASSERT_EQ(Parse(longMask), kKroOk);
    EXPECT_FALSE(doc->file.mergedTransparency);
}

// ------------------------------------- merged transparency, transparent index

TEST_F(ParseLater, MergedTransparencyFlag) {
    struct Case {
        const char* name;
        // An empty value leaves the count as the builder writes it; -2 stands for the two layers
        // with the sign as the mark. A null key adds no global block.
        std::optional<std::int16_t> storedCount;
        const char* key;
        bool flag;
    };
    const Case cases[] = {
        {"plain", {}, nullptr, false},       {"negative count", -2, nullptr, true}, {"Mtrn", {}, "Mtrn", true},
        {"Mt16", {}, "Mt16", true},          {"Mt32", {}, "Mt32", true},            {"other block", {}, "Mt64", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Version version : {Version::Psd, Version::Psb}) {
            psdtest::Document document = GrayDocument(version);
            document.layers.layers = TwoLayers(version);
            document.layers.storedCount = c.storedCount;
            // Five data bytes are not a multiple of 4, so the block also carries padding. The flag
            // comes from the block's key: Mt64 with the same data leaves it unset.
            if (c.key != nullptr) document.layers.globalInfo = {Block(c.key, {0, 0, 0, 1, 0})};
            UseDialect(kPSDDialect);
            ASSERT_EQ(Parse(document), kKroOk);
            EXPECT_EQ(doc->layerCount, 2);
            EXPECT_EQ(doc->file.mergedTransparency, c.flag);
            // The 3.0 dialect refuses version 2 headers, so only the ordinary document can be
            // compared. There the flag stays false even for a negative count.
            if (version == Version::Psd) {
                UseDialect(kPS30Dialect);
                ASSERT_EQ(Parse(document), kKroOk);
                EXPECT_FALSE(doc->file.mergedTransparency);
            }
        }
    }
}

// The version info's hasRealMergedData byte: 0 marks the stored composite a
// placeholder, in the later dialect only; a block too short for the byte, or
// cut by its section's end, marks nothing.
TEST_F(ParseLater, VersionInfoMarksAPlaceholderComposite) {
    struct Case {
        const char* what;
        std::optional<psdtest::Resource> resource;
        bool placeholder;
    };
    psdtest::Resource shortBlock = psdtest::VersionInfoResource(false);
    // Four bytes leave out the fifth, which is the one examined. The second variant also claims a
    // size of 5, so the byte is promised but lies beyond the section's end.
    shortBlock.data.resize(4);
    psdtest::Resource pastSection = psdtest::VersionInfoResource(false);
    pastSection.data.resize(4);
    pastSection.size = 5;
    const Case cases[] = {
        {"none", std::nullopt, false},
        {"real merged data", psdtest::VersionInfoResource(true), false},
        {"no real merged data", psdtest::VersionInfoResource(false), true},
        {"four bytes only", shortBlock, false},
        {"the byte past the section", pastSection, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        psdtest::Document document = psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Fill(2, 1, 1)});
        if (c.resource) document.resources = {*c.resource};
        UseDialect(kPSDDialect);
        // The result of Parse is left unchecked because one case has a resource larger than its
        // section; only the flag is of interest.
        Parse(document);
        EXPECT_EQ(doc->file.placeholderComposite, c.placeholder);
        UseDialect(kPS30Dialect);
        Parse(document);
        EXPECT_FALSE(doc->file.placeholderComposite);
    }
}

TEST_F(ParseLater, TransparentIndexResource) {
    struct Case {
        std::optional<std::uint16_t> stored;
        std::int32_t later;
    };
    // A stored index counts only from 0 to 255, the entries a 256-color palette has. 256 and 65535
    // give -1, the same as no resource, so the unsigned 65535 is not merely reinterpreted.
    for (const Case c : {Case{{}, -1}, Case{0, 0}, Case{255, 255}, Case{256, -1}, Case{65535, -1}}) {
        SCOPED_TRACE(c.stored ? *c.stored : -1);
        psdtest::Document document = psdtest::CompositeDocument(psdtest::kIndexed, {psdtest::Fill(2, 2, 3)});
        if (c.stored) document.resources = {psdtest::TransparentIndexResource(*c.stored)};
        UseDialect(kPSDDialect);
        ASSERT_EQ(Parse(document), kKroOk);
        EXPECT_EQ(doc->file.transparentIndex, c.later);
        UseDialect(kPS30Dialect);
        ASSERT_EQ(Parse(document), kKroOk);
        EXPECT_EQ(doc->file.transparentIndex, -1);
    }
    // A resource too short for its index names none.
    psdtest::Document shortResource = psdtest::CompositeDocument(psdtest::kIndexed, {psdtest::Fill(2, 2, 3)});
    psdtest::Resource resource = psdtest::TransparentIndexResource(4);
    resource.data.resize(1);
    // The resolution resource follows the short one to show that the walk goes on: the index is
    // dropped, but 150 is still read.
    shortResource.resources = {resource, psdtest::ResolutionResource(150)};
    ASSERT_EQ(Parse(shortResource), kKroOk);
    EXPECT_EQ(doc->file.transparentIndex, -1);
    EXPECT_EQ(doc->file.resolution, 150.0);
}

// ------------------------------------------------------ layer properties

TEST_F(ParseLater, FurtherLayerProperties) {
    psdtest::Document document = GrayDocument(Version::Psd);
    std::vector<psdtest::Layer> layers = TwoLayers(Version::Psd);
    // Repeated blocks settle which one counts: the first name wins over "second", and the first
    // lsct, kind 2, wins over both the earlier lsdk and the later lsct. The name's last character
    // lies outside the 16-bit range and needs a surrogate pair.
    layers[0].info = {psdtest::UnicodeNameBlock("Ebene \xC3\xBC \xE2\x9C\x93 \xF0\x9D\x84\x9E"),
                      psdtest::UnicodeNameBlock("second"), psdtest::LayerIdBlock(0xFFFFFFFE),
                      psdtest::GroupBlock(3, "lsdk"), psdtest::GroupBlock(2), psdtest::GroupBlock(1)};
    layers[1].name = "plain";
    document.layers.layers = layers;
    ASSERT_EQ(Parse(document), kKroOk);

    const std::vector<PropertyEntry> first = Properties(0);
    // The 14 properties of the 3.0 dialect come first, followed by four more. The order is fixed,
    // and the checks by index below depend on it.
    ASSERT_EQ(first.size(), 18u);
    EXPECT_EQ(first[14].name, "UnicodeName");
    EXPECT_EQ(first[14].type, kKroValue_String);
    EXPECT_EQ(first[14].AsString(), "Ebene \xC3\xBC \xE2\x9C\x93 \xF0\x9D\x84\x9E");
    EXPECT_EQ(first[15].name, "LayerID");
    // The id's 32 bits are handed out as a signed value, so 0xFFFFFFFE becomes -2.
    EXPECT_EQ(first[15].AsInt32(), -2);
    EXPECT_EQ(first[16].name, "GroupKind");
    EXPECT_EQ(first[16].AsInt32(), 2) << "the first lsct, before any lsdk";
    EXPECT_EQ(first[17].name, "ParentLayer");
    EXPECT_EQ(first[17].AsInt32(), -1);

    // Without blocks: no name, no id, kind 0.
    const std::vector<PropertyEntry> second = Properties(1);
    // Missing name and id blocks leave their entries out altogether, so the list has 14 + 2
    // entries and GroupKind moves up to index 14. Group kind and parent are listed even without
    // blocks.
    ASSERT_EQ(second.size(), 16u);
    EXPECT_EQ(second[14].name, "GroupKind");
    EXPECT_EQ(second[14].AsInt32(), 0);
    EXPECT_EQ(second[15].name, "ParentLayer");

    UseDialect(kPS30Dialect);
    ASSERT_EQ(Parse(document), kKroOk);
    EXPECT_EQ(Properties(0).size(), 14u);
}

TEST_F(ParseLater, UnicodeNamesAsUtf8) {
    struct Case {
        const char* name;
        Bytes data;
        std::string expected;
    };
    // The data is a 4-byte count followed by big-endian UTF-16 units. A lone surrogate becomes
    // U+FFFD, three bytes in UTF-8, and the text after it is kept; a count of 9 with two units
    // present yields just those two.
    const Case cases[] = {
        {"stops at a zero unit", {0, 0, 0, 3, 0, 'a', 0, 0, 0, 'b'}, "a"},
        {"unpaired surrogate", {0, 0, 0, 2, 0xD8, 0x00, 0, 'x'}, "\xEF\xBF\xBDx"},
        {"count past the block", {0, 0, 0, 9, 0, 'o', 0, 'k'}, "ok"},
        {"empty", {0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psdtest::Document document = GrayDocument(Version::Psd);
        std::vector<psdtest::Layer> layers = TwoLayers(Version::Psd);
        layers[0].info = {Block("luni", c.data)};
        document.layers.layers = layers;
        ASSERT_EQ(Parse(document), kKroOk);
        // The flag records that a block was present, not that it held text: the empty name sets it
        // as well.
        ASSERT_EQ(doc->layers[0].hasUnicodeName, 1);
        EXPECT_EQ(std::string(doc->layers[0].unicodeName), c.expected);
    }
    // A name longer than the record holds is cut at a whole character.
    psdtest::Document document = GrayDocument(Version::Psd);
    std::vector<psdtest::Layer> layers = TwoLayers(Version::Psd);
    std::string longName;
    // Each character takes three UTF-8 bytes, so the name is 1800 bytes long and a cut at an
    // arbitrary byte could fall inside a character.
    for (int i = 0; i < 600; ++i) longName += "\xE2\x9C\x93";
    layers[0].info = {psdtest::UnicodeNameBlock(longName)};
    document.layers.layers = layers;
    ASSERT_EQ(Parse(document), kKroOk);
    const std::string stored(doc->layers[0].unicodeName);
    // One byte is kept for the terminator and the rest is rounded down to whole characters. With
    // room for 511 bytes, for example, 170 characters or 510 bytes would be stored.
    EXPECT_EQ(stored.size(), 3u * ((kUnicodeNameCapacity - 1) / 3));
    EXPECT_EQ(stored, longName.substr(0, stored.size()));
}

// Kind 3 marks the bottom of a group, and kind 1 or 2 is the folder record that closes it above.
// Parents are record indexes, with -1 for the top level; a marker belongs to its folder like any
// other child.
TEST(LayerGroups, ParentsFromGroupKinds) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> kinds;  // bottom-most record first
        std::vector<std::int32_t> parents;
    };
    // In the nested case the folder at 5 pairs with the marker at 0 and the folder at 3 with the
    // marker at 1. Record 2 thus gets 3, record 4 gets 5, and folder 3 itself gets 5. A folder
    // without a marker has no children: in the unclosed case the lone marker goes to the nearer
    // folder, 3, whose own parent stays -1.
    const Case cases[] = {
        {"no groups", {0, 0}, {-1, -1}},
        {"one group", {3, 0, 1}, {2, 2, -1}},
        {"nested groups", {3, 3, 0, 1, 0, 2}, {5, 3, 3, 5, 5, -1}},
        {"folder without marker", {0, 1}, {-1, -1}},
        {"marker without folder", {3, 0}, {-1, -1}},
        {"an unclosed folder around a group", {0, 3, 0, 1, 1}, {-1, 3, 3, -1, -1}},
        {"other kinds are layers", {3, 7, 2}, {2, 2, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PS30Layer> layers(c.kinds.size());
        // Only the kind is set, since the parents are worked out from the kinds and their order
        // alone.
        for (std::size_t i = 0; i < layers.size(); ++i) layers[i].groupKind = c.kinds[i];
        AssignGroupParents(layers.data(), static_cast<std::int32_t>(layers.size()));
        std::vector<std::int32_t> parents;
        for (const PS30Layer& layer : layers) parents.push_back(layer.parentLayer);
        EXPECT_EQ(parents, c.parents);
    }
}

// ------------------------------------------------------ a large document

TEST_F(ParseLater, FortyThousandSquareLargeDocument) {
    const Bytes file = psdtest::FortyThousandSquareDocument().Build();
    ASSERT_EQ(Parse(file), kKroOk);
    ASSERT_EQ(doc->layerCount, 2);
    const std::vector<PropertyEntry> properties = Properties(0);
    ASSERT_FALSE(properties.empty());
    EXPECT_EQ(hostkit::FindEntry(properties, "kKroSelectorKey_layerName")->AsString(), "whole");
    // The document bounds are reported at full size; 40000 is beyond the 30000 allowed for a
    // version 1 document.
    EXPECT_EQ(hostkit::FindEntry(properties, "kKroSelectorKey_docBounds")->AsRect()->bottom, 40000);

    Bytes rows;
    // Decoded a band at a time, the images need no block of their size: what
    // fails is their rows, which the file does not hold.
    EXPECT_EQ(Transfer(file, &rows), kKroErr_ReadFailed);
    ASSERT_EQ(SelectLayer(0), kKroOk);
    EXPECT_EQ(Transfer(file, &rows), kKroErr_ReadFailed);
    ASSERT_EQ(SelectLayer(1), kKroOk);
    ASSERT_EQ(Transfer(file, &rows), kKroOk);
    // Six pixels of three interleaved samples each: the first channel counts from 0 to 5, while
    // the others stay at 5 and 6.
    EXPECT_EQ(rows, (Bytes{0, 5, 6, 1, 5, 6, 2, 5, 6, 3, 5, 6, 4, 5, 6, 5, 5, 6}));
}

}  // namespace
}  // namespace parsetest
