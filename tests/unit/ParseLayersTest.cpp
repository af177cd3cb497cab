// The layer-and-mask section: section and count rules, layer records (channel
// tables, flags, masks, blending ranges, names, trailing lengths), failures,
// and a new attach starting clean.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/unit/ParseHarness.h"

namespace parsetest {
namespace {

using psdtest::Layer;
using psdtest::LayerMask;

using ParseLayers = ParseTest;

// An RGB layer of 2 × 3 pixels with channels -1, 0, 1, 2.
Layer SmallLayer(const std::string& name = "Layer") {
    // The edges are top 1, left 2, bottom 3 and right 5, so the layer has 3 - 1 = 2 rows of 5 - 2
    // = 3 pixels, and each Fill(3, 2, ...) has to match that size. Four different edge values let
    // ChannelTable notice two edges read in the wrong order.
    Layer layer = psdtest::MakeLayer(1, 2, 3, 5,
                                     {{psdtest::kTransparencyId, psdtest::Fill(3, 2, 200)},
                                      {0, psdtest::Fill(3, 2, 10)},
                                      {1, psdtest::Fill(3, 2, 20)},
                                      {2, psdtest::Fill(3, 2, 30)}});
    layer.name = name;
    return layer;
}

// Puts the layers into an otherwise ordinary SmallRgb document. Tests that need a damaged or
// unusual section change the result's layers member before building, since the lengths and counts
// are written only at Build.
psdtest::Document WithLayers(std::vector<Layer> layers) {
    psdtest::Document document = SmallRgb();
    document.layers.layers = std::move(layers);
    return document;
}

// The reading stages are called one by one instead of through Parse, so that the stream position
// can be checked straight after the layer section, before the composite image is touched.
TEST_F(ParseLayers, SectionsWithoutLayers) {
    struct Case {
        const char* name;
        // Left unset by {}, which is different from a set but empty byte string: in the S 0 case
        // the document's raw section stays unset too.
        std::optional<Bytes> section;  // after S
    };
    // The I 2 section has room for a count but for no record, so its stored 5 must not become the
    // layer count. In the I 0 case the FF bytes would read as a count of -1 if the zero length
    // were ignored.
    const Case cases[] = {
        {"S 0", {}},
        {"S 4", Bytes{0, 0, 0, 0}},
        {"I 2", Bytes{0, 0, 0, 2, 0, 5, 9, 9}},
        {"I 0 with junk after", Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psdtest::Document document = SmallRgb();
        document.layers.raw = c.section;
        psdtest::Layout layout;
        UseBytes(document.Build(&layout));
        // Each stage continues where the one before left the stream, so the order is fixed, and an
        // ASSERT stops the test once a stage fails because later positions would mean nothing.
        ASSERT_EQ(doc->ReadHeader(stream), kKroOk);
        ASSERT_EQ(doc->ReadColorModeData(stream), kKroOk);
        ASSERT_EQ(doc->ReadImageResources(stream), kKroOk);
        ASSERT_EQ(doc->ReadLayerAndMaskInfo(stream), kKroOk);
        EXPECT_EQ(doc->layerCount, 0);
        EXPECT_EQ(doc->layers, nullptr);
        EXPECT_EQ(static_cast<std::uint32_t>(doc->file.layerSectionStart), layout.layerSectionStart);
        EXPECT_EQ(doc->file.layerSectionLength, layout.layerSectionLength);
        // Whatever the stage left unread in the section, it has to leave the stream at the
        // composite image.
        EXPECT_EQ(Position(), layout.compositeStart);
    }
}

TEST_F(ParseLayers, ZeroLayersWithLayerInfo) {
    psdtest::Document document = SmallRgb();
    document.layers.writeLayerInfo = true;
    // The count takes 2 of these 4 bytes, which leaves 2 bytes that belong to no record.
    document.layers.layerInfoLength = 4;  // more than the count alone
    document.layers.globalMask = Bytes(8, 0);
    psdtest::Layout layout;
    ASSERT_EQ(Parse(document.Build(&layout)), kKroOk);
    EXPECT_EQ(doc->layerCount, 0);
    // With no records to pass, the channel data would begin exactly where the first record would
    // have been.
    EXPECT_EQ(static_cast<std::uint32_t>(doc->file.layerDataStart), layout.layerRecordsStart);
    EXPECT_EQ(env.memory().Requests(), 0) << "no block for no layers";
}

TEST_F(ParseLayers, PositionsOfTheSection) {
    psdtest::Document document = WithLayers({SmallLayer("a"), SmallLayer("b")});
    // The global mask lies behind the channel data, so it adds to the section length without
    // moving any layer's data.
    document.layers.globalMask = Bytes(12, 0);
    psdtest::Layout layout;
    ASSERT_EQ(Parse(document.Build(&layout)), kKroOk);
    ASSERT_EQ(doc->layerCount, 2);
    EXPECT_EQ(static_cast<std::uint32_t>(doc->file.layerSectionStart), layout.layerSectionStart);
    EXPECT_EQ(doc->file.layerSectionLength, layout.layerSectionLength);
    EXPECT_EQ(static_cast<std::uint32_t>(doc->file.layerDataStart), layout.layerDataStart);
    // Channel data is stored layer after layer without gaps, so a layer's data is found by adding
    // the channelDataLength of the layers before it to layerDataStart. A wrong sum in one layer
    // would misplace all that follow.
    EXPECT_EQ(layout.layerDataStart + doc->layers[0].channelDataLength, layout.channelDataStarts[1]);
    EXPECT_EQ(std::string(doc->layers[1].name), "b");
}

TEST_F(ParseLayers, StoredCounts) {
    struct Case {
        std::int16_t stored;
        KroResult expected;
        std::int16_t layers;
    };
    // A negative count stands for its absolute value, so -3 gives three layers. -32768 has no
    // positive counterpart in 16 bits, and negating it could not give a usable count, so it is
    // refused as a bad format.
    const Case cases[] = {{3, kKroOk, 3}, {-3, kKroOk, 3}, {-32768, kKroErr_BadFormat, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Three records are written whatever count is stored, so the outcome depends on the stored
        // number alone.
        psdtest::Document document = WithLayers({SmallLayer("a"), SmallLayer("b"), SmallLayer("c")});
        document.layers.storedCount = c.stored;
        EXPECT_EQ(Parse(document), c.expected);
        EXPECT_EQ(doc->layerCount, c.layers);
        EXPECT_EQ(doc->layers != nullptr, c.layers > 0);
        // All layers share one block, hence 1 and not 3. The refused count comes after a
        // successful parse on the same document, so 0 also shows that the earlier array was
        // released.
        EXPECT_EQ(env.memory().LiveBlocks(), c.layers > 0 ? 1 : 0);
    }
}

TEST_F(ParseLayers, ChannelTable) {
    Layer layer = SmallLayer();
    // The user mask comes fifth. It counts in channelCount and in channelDataLength but not in
    // colorChannelCount, which stays at 4 because the transparency channel does belong to it.
    layer.channels.push_back(psdtest::Channel(psdtest::kUserMaskId, psdtest::Fill(1, 1, 0)));
    ASSERT_EQ(Parse(WithLayers({layer})), kKroOk);
    const PS30Layer& parsed = doc->layers[0];
    EXPECT_EQ(parsed.top, 1);
    EXPECT_EQ(parsed.left, 2);
    EXPECT_EQ(parsed.bottom, 3);
    EXPECT_EQ(parsed.right, 5);
    EXPECT_EQ(parsed.channelCount, 5);
    EXPECT_EQ(parsed.colorChannelCount, 4);
    EXPECT_EQ(parsed.hasUserMask, 1);
    std::uint32_t sum = 0;
    for (std::size_t c = 0; c < layer.channels.size(); ++c) {
        EXPECT_EQ(parsed.channelIds[c], layer.channels[c].id);
        EXPECT_EQ(parsed.channelLengths[c], layer.channels[c].data.size());
        sum += static_cast<std::uint32_t>(layer.channels[c].data.size());
    }
    // The sum covers the mask's data as well, since that also lies between this layer's data and
    // the next layer's.
    EXPECT_EQ(parsed.channelDataLength, sum);
    EXPECT_EQ(parsed.blendMode, 0x6E6F726Du);  // "norm"
}

// Channel ids and lengths are held for 32 channels only, but channelCount still reports 40, so
// code that walks the table up to channelCount must cap its index.
TEST_F(ParseLayers, FortyChannelsKeepThirtyTwo) {
    Layer layer = SmallLayer();
    layer.channels.clear();
    std::uint32_t sum = 0;
    for (int c = 0; c < 40; ++c) {
        // Each channel has a length of its own, 2 + c bytes, so a shifted table entry shows up:
        // entry 31 must hold 2 + 31 = 33.
        layer.channels.push_back(psdtest::RawChannel(static_cast<std::int16_t>(c), Bytes(static_cast<std::size_t>(2 + c), 0)));
        sum += static_cast<std::uint32_t>(2 + c);
    }
    // A key other than the usual "norm" proves it was read from its true place. The 8 entries
    // beyond the table take 6 bytes each, and a reader that did not step over those 48 bytes would
    // take them for the blend signature.
    layer.blendKey = {'m', 'u', 'l', ' '};
    layer.opacity = 128;
    ASSERT_EQ(Parse(WithLayers({layer, SmallLayer("next")})), kKroOk);
    const PS30Layer& parsed = doc->layers[0];
    EXPECT_EQ(parsed.channelCount, 40);
    EXPECT_EQ(parsed.colorChannelCount, 40);
    EXPECT_EQ(parsed.channelIds[31], 31);
    EXPECT_EQ(parsed.channelLengths[31], 33u);
    // The total is 860 bytes over all 40 channels, including the 8 whose lengths are not kept;
    // without them the next layer's data would be sought too early.
    EXPECT_EQ(parsed.channelDataLength, sum);
    EXPECT_EQ(parsed.blendMode, 0x6D756C20u) << "the signature follows the 40th entry";
    EXPECT_EQ(parsed.opacity, 128);
    EXPECT_EQ(std::string(doc->layers[1].name), "next");
}

TEST_F(ParseLayers, Flags) {
    struct Case {
        std::uint8_t flags;
        std::uint8_t clipping;
        std::uint8_t expectVisible, expectProtected, expectClipping;
    };
    // Bit 0 protects transparency and bit 1 hides the layer, so 0x03 gives visible 0 and protected
    // 1. The other six bits have no effect on these fields, as 0xFC shows. Any clipping value but
    // 0 is stored as 1, here from 7 and 255.
    const Case cases[] = {{0x00, 0, 1, 0, 0}, {0x01, 1, 1, 1, 1}, {0x02, 7, 0, 0, 1}, {0x03, 255, 0, 1, 1},
                          {0xFC, 0, 1, 0, 0}};
    for (const Case& c : cases) {
        // Without the cast the byte would be printed as a character instead of a number.
        SCOPED_TRACE(static_cast<int>(c.flags));
        Layer layer = SmallLayer();
        layer.flags = c.flags;
        layer.clipping = c.clipping;
        layer.opacity = 255;
        ASSERT_EQ(Parse(WithLayers({layer})), kKroOk);
        EXPECT_EQ(doc->layers[0].visible, c.expectVisible);
        EXPECT_EQ(doc->layers[0].transparencyProtected, c.expectProtected);
        EXPECT_EQ(doc->layers[0].clipping, c.expectClipping);
        EXPECT_EQ(doc->layers[0].opacity, 255);
    }
}

TEST_F(ParseLayers, MaskData) {
    struct Case {
        const char* name;
        std::optional<LayerMask> mask;
        Bytes maskRaw;
        // False means that every mask field stays 0. This includes maskEnabled, so a layer without
        // mask data does not report an enabled mask.
        bool fieldsRead;
        std::uint8_t relative, enabled, invert;
    };
    // Flag bit 0 makes the position relative, bit 1 disables the mask and bit 2 inverts it. Thus
    // 06 gives relative 0, enabled 0, invert 1, and 01 gives relative 1, enabled 1, invert 0. The
    // 12 bytes of 0x77 would leave nonzero fields behind if they were read as a mask.
    const Case cases[] = {
        {"no mask data", {}, {}, false, 0, 0, 0},
        {"M 12 is skipped", {}, Bytes(12, 0x77), false, 0, 0, 0},
        {"M 20, flags 06", psdtest::Mask(-1, -2, 30, 40, 255, 0x06), {}, true, 0, 0, 1},
        {"M 20, flags 01", psdtest::Mask(-1, -2, 30, 40, 255, 0x01), {}, true, 1, 1, 0},
        {"M 36", [] {
             LayerMask mask = psdtest::Mask(-1, -2, 30, 40, 255, 0x00);
             // The rectangle, default color and flags take 16 + 1 + 1 = 18 bytes, and these 18
             // make 36. They must not replace the first flags: 0x66 has bits 1 and 2 set and would
             // turn enabled to 0 and invert to 1.
             mask.afterFlags = Bytes(18, 0x66);
             return mask;
         }(), {}, true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer = SmallLayer("masked");
        layer.mask = c.mask;
        layer.maskRaw = c.maskRaw;
        layer.blendRanges = {{1, 2, 3, 4}};
        ASSERT_EQ(Parse(WithLayers({layer})), kKroOk);
        const PS30Layer& parsed = doc->layers[0];
        EXPECT_EQ(parsed.maskTop, c.fieldsRead ? -1 : 0);
        EXPECT_EQ(parsed.maskLeft, c.fieldsRead ? -2 : 0);
        EXPECT_EQ(parsed.maskBottom, c.fieldsRead ? 30 : 0);
        EXPECT_EQ(parsed.maskRight, c.fieldsRead ? 40 : 0);
        EXPECT_EQ(parsed.maskDefaultColor, c.fieldsRead ? 255 : 0);
        EXPECT_EQ(parsed.maskPositionRelative, c.relative);
        EXPECT_EQ(parsed.maskEnabled, c.enabled);
        EXPECT_EQ(parsed.maskInvert, c.invert);
        // The stages after the mask start at the right place.
        EXPECT_EQ(parsed.blendRangeCount, 1);
        // The last byte of the only entry is 4, so a start that is off by even one byte would show
        // here.
        EXPECT_EQ(parsed.blendRanges[0][3], 4);
        EXPECT_EQ(std::string(parsed.name), "masked");
    }
}

// Entry i begins with i itself, which lets a test check the order of the entries as well as their
// number. An entry is 4 bytes, so Ranges(2) makes a blending length of 8.
std::vector<std::array<std::uint8_t, 4>> Ranges(int n) {
    std::vector<std::array<std::uint8_t, 4>> ranges;
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<std::uint8_t>(i);
        ranges.push_back({b, static_cast<std::uint8_t>(b + 1), static_cast<std::uint8_t>(b + 2), 0xFF});
    }
    return ranges;
}

TEST_F(ParseLayers, BlendingRanges) {
    struct Case {
        int entries;
        int held;
    };
    // At most 66 entries are held. With 100, the remaining 34 entries, 136 bytes, still have to be
    // stepped over, or the name would be read from the middle of them.
    const Case cases[] = {{0, 0}, {10, 10}, {66, 66}, {100, 66}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        Layer layer = SmallLayer("after ranges");
        layer.blendRanges = Ranges(c.entries);
        ASSERT_EQ(Parse(WithLayers({layer, SmallLayer("next")})), kKroOk);
        const PS30Layer& parsed = doc->layers[0];
        EXPECT_EQ(parsed.blendRangeCount, c.held);
        for (int i = 0; i < c.held; ++i) {
            ASSERT_EQ(parsed.blendRanges[i][0], i);
            ASSERT_EQ(parsed.blendRanges[i][3], 0xFF);
        }
        EXPECT_EQ(std::string(parsed.name), "after ranges");
        EXPECT_EQ(std::string(doc->layers[1].name), "next");
    }
}

TEST_F(ParseLayers, NamesAndTrailingLengths) {
    const std::string longName(255, 'x');
    Layer e0 = SmallLayer();
    e0.trailingRaw = Bytes{};
    Layer e4 = SmallLayer();
    e4.trailingRaw = Bytes{0, 0, 0, 8};  // taken as B: the mask stage needs more than 4 bytes
    Layer nameFits = SmallLayer();
    // After the two zero lengths of mask and ranges, 6 bytes are left: the length byte and exactly
    // 5 characters, with no padding required.
    nameFits.trailingRaw = Bytes{0, 0, 0, 0, 0, 0, 0, 0, 5, 'H', 'e', 'l', 'l', 'o'};
    Layer nameTooLong = SmallLayer();
    // One byte short of the same name. The result is an empty name, not the four characters that
    // are present.
    nameTooLong.trailingRaw = Bytes{0, 0, 0, 0, 0, 0, 0, 0, 5, 'H', 'e', 'l', 'l'};
    Layer e30 = SmallLayer();  // M 0, B 8, name length 20: 14 bytes left after the ranges
    e30.blendRanges = Ranges(2);
    e30.nameLength = 20;
    e30.name = "";
    e30.padName = false;
    e30.afterName = Bytes(13, 'z');
    // The trailing length is 4 + 4 + 8 + 14 = 30. A name of 20 needs 21 bytes where 14 are left,
    // so the name stays empty while the two ranges read before it are kept.
    e30.trailingLength = 30;
    // 255 is the most a one-byte length can state, and the parsed name needs one more byte for its
    // terminator.
    Layer longest = SmallLayer(longName);
    Layer surplus = SmallLayer("surplus");
    surplus.afterName = Bytes(40, 0x99);  // further trailing data, passed over
    Layer oddRanges = SmallLayer();       // B 6: one entry, two bytes left to the name stage
    // The range stage moves on by whole entries, not by B, so the name stage begins at the byte 2
    // and reads "ab"; the "c" is left over.
    oddRanges.trailingRaw = Bytes{0, 0, 0, 0, 0, 0, 0, 6, 1, 2, 3, 4, 2, 'a', 'b', 'c'};

    struct Case {
        const char* name;
        Layer layer;
        std::string expectedName;
        int ranges;
    };
    const Case cases[] = {
        {"E 0", e0, "", 0},
        {"E 4", e4, "", 0},
        {"name length 5 with 6 bytes left", nameFits, "Hello", 0},
        {"name length 5 with 5 bytes left", nameTooLong, "", 0},
        {"E 30", e30, "", 2},
        {"255 characters", longest, longName, 0},
        {"surplus trailing data", surplus, "surplus", 0},
        {"B 6: the name stage starts in the ranges' remainder", oddRanges, "ab", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Parse(WithLayers({c.layer, SmallLayer("next")})), kKroOk);
        EXPECT_EQ(std::string(doc->layers[0].name), c.expectedName);
        EXPECT_EQ(doc->layers[0].blendRangeCount, c.ranges);
        EXPECT_EQ(std::string(doc->layers[1].name), "next") << "the next record starts at X + E";
    }
}

TEST_F(ParseLayers, StagesPromisingMoreThanTheTrailingDataAreNotRead) {
    // M claims more than E holds: the mask's fields are not read, nor anything
    // after it, and the record still ends at X + E.
    Layer maskTooLong = SmallLayer("unread");
    maskTooLong.mask = psdtest::Mask(1, 2, 3, 4, 255);
    // Only the stated length changes. The mask's own bytes are written as usual and E stays
    // truthful, so the next record can still be found.
    maskTooLong.mask->length = 5000;
    Layer rangesTooLong = SmallLayer("unread");
    rangesTooLong.blendRanges = Ranges(2);
    rangesTooLong.blendLength = 4000;
    for (const Layer& layer : {maskTooLong, rangesTooLong}) {
        ASSERT_EQ(Parse(WithLayers({layer, SmallLayer("next")})), kKroOk);
        EXPECT_EQ(doc->layers[0].maskTop, 0);
        // Both ranges of the second layer are really there, but a length beyond the trailing data
        // drops the whole stage instead of reading what fits.
        EXPECT_EQ(doc->layers[0].blendRangeCount, 0);
        EXPECT_EQ(std::string(doc->layers[0].name), "");
        EXPECT_EQ(std::string(doc->layers[1].name), "next");
    }
}

TEST_F(ParseLayers, AFailingRecordFailsTheParseAndHoldsNoLayers) {
    Layer badSignature = SmallLayer();
    badSignature.blendSignature = {'8', 'B', 'I', 'N'};
    Layer endsPastAnyPosition = SmallLayer();
    // No record start plus this length fits a signed 32-bit file position, so the end of the
    // record cannot be computed and the parse has to fail.
    endsPastAnyPosition.trailingLength = 0xFFFFFFF0u;
    for (const Layer& bad : {badSignature, endsPastAnyPosition}) {
        // A good parse first gives the document a layer array, which the failing parse must not
        // leave behind.
        ASSERT_EQ(Parse(WithLayers({SmallLayer()})), kKroOk);
        // The bad record comes second, so the failure happens when the new array exists and its
        // first layer has been read.
        EXPECT_EQ(Parse(WithLayers({SmallLayer(), bad})), kKroErr_ReadFailed);
        EXPECT_EQ(doc->layerCount, 0);
        EXPECT_EQ(doc->layers, nullptr);
        EXPECT_EQ(env.memory().LiveBlocks(), 0);
    }
}

TEST_F(ParseLayers, EveryTruncationFailsCleanly) {
    Layer masked = SmallLayer("masked");
    masked.mask = psdtest::Mask(0, 0, 2, 2);
    masked.blendRanges = Ranges(4);
    psdtest::Document document = WithLayers({masked, SmallLayer("b")});
    // The two resources make some of the prefixes end inside the resource section, before any
    // layer is reached.
    document.resources = {psdtest::ResolutionResource(300.0), psdtest::GuidesResource({{32, 1}})};
    psdtest::Layout layout;
    const Bytes full = document.Build(&layout);
    // Up to the middle of the last record every prefix lacks something the parse needs.
    for (std::uint32_t size = 0; size < layout.recordStarts.back() + 20; ++size) {
        SCOPED_TRACE(size);
        const KroResult result = Parse(Bytes(full.begin(), full.begin() + size));
        ASSERT_NE(result, kKroOk);
        // The pointer and the count have to agree after a failure, because code that trusts a
        // nonzero count would index a null array.
        ASSERT_EQ(doc->layers == nullptr, doc->layerCount == 0);
        ASSERT_EQ(env.handles().LiveHandles(), 0);
        // A failed parse may keep the layer array if the document still points to it; any other
        // block would be a leak.
        ASSERT_LE(env.memory().LiveBlocks(), doc->layers ? 1 : 0);
    }
}

TEST_F(ParseLayers, NoLayerArrayWithoutMemory) {
    // The layer array is the first memory request of a parse, as ZeroLayersWithLayerInfo sees none
    // without layers.
    env.memory().FailRequest(1);
    EXPECT_EQ(Parse(WithLayers({SmallLayer()})), kKroErr_OutOfMemory);
    EXPECT_EQ(doc->layerCount, 0);
    EXPECT_EQ(doc->layers, nullptr);
}

TEST_F(ParseLayers, AThousandLayersInOneArray) {
    std::vector<Layer> layers;
    for (int i = 0; i < 1000; ++i) layers.push_back(SmallLayer("layer " + std::to_string(i)));
    const psdtest::Document document = WithLayers(layers);
    ASSERT_EQ(Parse(document), kKroOk);
    // The second parse has to release the first array before or after making its own: two requests
    // in total, but one live block.
    ASSERT_EQ(Parse(document), kKroOk);
    ASSERT_EQ(doc->layerCount, 1000);
    EXPECT_EQ(env.memory().Requests(), 2) << "one allocation per parse";
    EXPECT_EQ(env.memory().LiveBlocks(), 1);
    EXPECT_EQ(std::string(doc->layers[999].name), "layer 999");
}

TEST_F(ParseLayers, ANewAttachStartsClean) {
    // An indexed document with resolution, guides and a layer gives the fields checked below
    // something to lose in the reset.
    psdtest::Document first = psdtest::CompositeDocument(psdtest::kIndexed, {psdtest::Fill(8, 4, 3)});
    first.resources = {psdtest::ResolutionResource(300.0), psdtest::GuidesResource({{32, 1}, {64, 0}})};
    first.layers.layers = {SmallLayer()};
    ASSERT_EQ(Parse(first), kKroOk);
    // A selected layer must not outlive the array it indexes, so the reset goes back to the
    // composite image.
    doc->currentLayer = 0;

    doc->ResetFileState();
    EXPECT_EQ(doc->file.header.width, 0);
    EXPECT_EQ(doc->file.header.colorMode, 0u);
    EXPECT_EQ(doc->file.resolution, 72.0);
    EXPECT_EQ(doc->file.guideCount, 0);
    // The guide entries are cleared too, not just their count.
    EXPECT_EQ(doc->file.guides[0].position, 0);
    EXPECT_EQ(doc->layerCount, 0);
    EXPECT_EQ(doc->layers, nullptr);
    EXPECT_EQ(doc->colorTable, nullptr);
    EXPECT_EQ(doc->currentLayer, kCompositeImage);
    EXPECT_EQ(doc->file.layerSectionStart, 0);
    EXPECT_EQ(env.memory().LiveBlocks(), 0);
    EXPECT_EQ(env.handles().LiveHandles(), 0);

    // This file has no resolution or guides of its own, so values left from the first file would
    // show here.
    ASSERT_EQ(Parse(SmallRgb()), kKroOk);
    EXPECT_EQ(doc->file.guideCount, 0);
    EXPECT_EQ(doc->file.resolution, 72.0);
}

TEST_F(ParseLayers, AReparseKeepsResolutionAndGuidesOfAnEarlierParse) {
    psdtest::Document first = SmallRgb();
    first.resources = {psdtest::ResolutionResource(300.0), psdtest::GuidesResource({{32, 1}})};
    ASSERT_EQ(Parse(first), kKroOk);
    // Parse alone does not clear what the resource section set: a file without these resources
    // leaves the earlier 300.0 and the guide in place. Only ResetFileState returns them to 72.0
    // and 0, so it has to come between two different files.
    ASSERT_EQ(Parse(SmallRgb()), kKroOk);
    EXPECT_EQ(doc->file.resolution, 300.0);
    EXPECT_EQ(doc->file.guideCount, 1);
}

}  // namespace
}  // namespace parsetest
