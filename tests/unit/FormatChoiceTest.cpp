// The output format: the native format and candidate types for every mode,
// the refusals, the gray ramps and the indexed palette, and SelectImage.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "hostkit/PropertyList.h"
#include "tests/unit/ParseHarness.h"

namespace parsetest {
namespace {

// Checks what image format the module offers, by filling in a document's header, layer records and
// colour table by hand and reading back the answer. A test calls Describe first, adds a table or
// layers where the mode needs them, then asks ChooseFormat, which writes to the format, count and
// list that the tests share and Offered reads. The later fixture reuses these helpers one level
// up, where a property list names the image and the document's current layer records the choice.
// One test parses a whole file to show that parsing ends with the same answer.
class FormatChoice : public ParseTest {
protected:
    // The default size of 10 by 7 tells width from height, and a width that is no multiple of 8
    // makes the rounding of bitmap rows visible. Layers and the colour table stay as an earlier
    // call left them.
    void Describe(std::uint32_t mode, std::int16_t depth, std::int16_t channels, std::int32_t w = 10,
                  std::int32_t h = 7) {
        doc->file.header.colorMode = mode;
        doc->file.header.depth = depth;
        doc->file.header.channelCount = channels;
        doc->file.header.width = w;
        doc->file.header.height = h;
    }
    // Layer records in a block of the memory service, as the parse leaves them.
    PS30Layer* MakeLayers(int n) {
        // Zeroed records give each unset field a known value. The old doc->layers pointer is
        // overwritten without being freed, so a test that calls this again must call ReleaseLayers
        // first.
        auto* layers = static_cast<PS30Layer*>(env.memory().Allocate(sizeof(PS30Layer) * static_cast<unsigned>(n)));
        std::memset(static_cast<void*>(layers), 0, sizeof(PS30Layer) * static_cast<unsigned>(n));
        doc->layers = layers;
        doc->layerCount = static_cast<std::int16_t>(n);
        return layers;
    }
    // Derives the counts from the ids: -2 marks the user mask and is left out of
    // colorChannelCount, while -1, transparency, is counted there. So {-1, 0, 1, 2, -2} gives
    // channelCount 5, colorChannelCount 4 and hasUserMask 1.
    static void SetChannels(PS30Layer& layer, std::initializer_list<std::int32_t> ids) {
        layer.channelCount = static_cast<std::uint16_t>(ids.size());
        layer.colorChannelCount = 0;
        layer.hasUserMask = 0;
        int k = 0;
        for (std::int32_t id : ids) {
            layer.channelIds[k++] = id;
            if (id == -2) {
                layer.hasUserMask = 1;
            } else {
                ++layer.colorChannelCount;
            }
        }
    }
    void MakeTable(std::uint8_t fill) {
        ASSERT_EQ(doc->ReplaceColorTable(), kKroOk);
        std::memset(doc->colorTable, fill, kColorTableBytes);
    }
    KroResult ChooseComposite() {
        // The composite takes its channel count and size from the header, where a layer takes them
        // from its own record.
        return ChooseFormat(*doc, kCompositeImage, doc->file.header.channelCount, doc->file.header.width, doc->file.header.height, &format, &count, &list);
    }
    std::vector<std::int32_t> Offered() const {
        // Meaningful only after a successful choice, since a refusal leaves count and list as they
        // were.
        return std::vector<std::int32_t>(list.pixelTypes, list.pixelTypes + count);
    }
};

struct Expected {
    std::int32_t type;
    std::int16_t components;
    std::int16_t bits;
    std::int32_t rowBytes;
    // Compared as a whole, so the order and the number of candidates matter as well as their
    // values.
    std::vector<std::int32_t> offered;
};

TEST_F(FormatChoice, CompositeImageOfEveryMode) {
    struct Case {
        const char* name;
        std::uint32_t mode;
        std::int16_t depth;
        std::int16_t channels;
        KroResult result;
        Expected expected;
    };
    const std::int32_t w = 10;
    // Rows are packed without padding: 16-bit RGB with 4 channels takes 4 * 2 * 10 = 80 bytes, and
    // a bitmap row (10 + 7) / 8 = 2. Among these cases only RGB keeps 16 bits; gray, duotone and
    // CMYK come down to 8. Extra channels differ too: a fifth is dropped for RGB but stays a
    // component for CMYK.
    const Case cases[] = {
        {"RGB 8-bit, 3 channels", kMode_RGB, 8, 3, kKroOk, {0, 3, 8, 3 * w, {0}}},
        {"RGB 8-bit, 4 channels", kMode_RGB, 8, 4, kKroOk, {1, 4, 8, 4 * w, {1, 0}}},
        {"RGB 8-bit, 5 channels: type 1 has four", kMode_RGB, 8, 5, kKroOk, {1, 4, 8, 4 * w, {1, 0}}},
        {"RGB 16-bit, 3 channels", kMode_RGB, 16, 3, kKroOk, {6, 3, 16, 6 * w, {6, 0}}},
        {"RGB 16-bit, 4 channels", kMode_RGB, 16, 4, kKroOk, {6, 4, 16, 8 * w, {6, 1, 0}}},
        {"grayscale 8-bit", kMode_Grayscale, 8, 1, kKroOk, {2, 1, 8, w, {2, 0}}},
        {"grayscale 8-bit, 2 channels", kMode_Grayscale, 8, 2, kKroOk, {3, 2, 8, 2 * w, {2, 0}}},
        {"grayscale 16-bit delivers bytes", kMode_Grayscale, 16, 1, kKroOk, {2, 1, 8, w, {2, 0}}},
        {"grayscale 1-bit delivers levels", kMode_Grayscale, 1, 1, kKroOk, {2, 1, 8, w, {2, 0}}},
        {"duotone 8-bit", kMode_Duotone, 8, 1, kKroOk, {2, 1, 8, w, {2, 0}}},
        {"duotone 16-bit, 3 channels", kMode_Duotone, 16, 3, kKroOk, {3, 3, 8, 3 * w, {2, 0}}},
        {"indexed", kMode_Indexed, 8, 1, kKroOk, {2, 1, 8, w, {2, 0}}},
        {"indexed, 2 channels", kMode_Indexed, 8, 2, kKroOk, {3, 2, 8, 2 * w, {2, 0}}},
        {"CMYK 8-bit", kMode_CMYK, 8, 4, kKroOk, {4, 4, 8, 4 * w, {4, 0}}},
        {"CMYK 8-bit, 5 channels", kMode_CMYK, 8, 5, kKroOk, {4, 5, 8, 5 * w, {4, 1, 0}}},
        {"CMYK 16-bit delivers bytes", kMode_CMYK, 16, 4, kKroOk, {4, 4, 8, 4 * w, {4, 0}}},
        {"bitmap", kMode_Bitmap, 1, 1, kKroOk, {7, 1, 1, (w + 7) / 8, {2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Describe(c.mode, c.depth, c.channels, w);
        // An indexed palette is read from the document's table, and without one the choice fails
        // with kKroErr_OutOfMemory. The contents do not matter here.
        if (c.mode == kMode_Indexed) MakeTable(0);
        // Clears the previous case's count, so that a stale one cannot pass for this case's
        // answer.
        count = 0;
        ASSERT_EQ(ChooseComposite(), c.result);
        EXPECT_EQ(format.pixelType, c.expected.type);
        EXPECT_EQ(format.componentsPerPixel, c.expected.components);
        EXPECT_EQ(format.bitsPerComponent, c.expected.bits);
        EXPECT_EQ(format.rowBytes, c.expected.rowBytes);
        EXPECT_EQ(Offered(), c.expected.offered);
        EXPECT_EQ(format.width, w);
        EXPECT_EQ(format.height, 7);
        EXPECT_EQ(format.reserved, -1);
        EXPECT_EQ(format.paletteCapacity, 256);
        // The 16-bit gray modes still get 256 entries, because they are delivered as bytes; 1-bit
        // grayscale gets 2. A bitmap is also 1 bit deep but has no palette, so the mode is tested
        // before the depth.
        const bool palette = c.mode == kMode_Grayscale || c.mode == kMode_Duotone || c.mode == kMode_Indexed;
        EXPECT_EQ(format.paletteCount, palette ? (c.depth == 1 ? 2 : 256) : 0);
    }
}

TEST_F(FormatChoice, Refusals) {
    struct Case {
        const char* name;
        std::uint32_t mode;
        std::int16_t depth;
        std::int16_t channels;
        std::int32_t width;
    };
    // The accepted depths depend on the mode: 1 bit is good for grayscale but not for duotone or
    // indexed. The least channel counts are 3 for RGB, 4 for CMYK and 1 for grayscale and indexed.
    // The count -32768 is the lowest a 16-bit field holds.
    const Case cases[] = {
        {"multichannel", kMode_Multichannel, 8, 3, 4}, {"Lab", kMode_Lab, 8, 3, 4},
        {"mode 5", 5, 8, 3, 4},                        {"mode 6", 6, 8, 3, 4},
        {"mode 10", 10, 8, 3, 4},                      {"32-bit RGB", kMode_RGB, 32, 3, 4},
        {"4-bit grayscale", kMode_Grayscale, 4, 1, 4}, {"grayscale depth 0", kMode_Grayscale, 0, 1, 4},
        {"grayscale depth -1", kMode_Grayscale, -1, 1, 4}, {"8-bit bitmap", kMode_Bitmap, 8, 1, 4},
        {"1-bit RGB", kMode_RGB, 1, 3, 4},             {"1-bit duotone", kMode_Duotone, 1, 1, 4},
        {"1-bit indexed", kMode_Indexed, 1, 1, 4},     {"RGB of 2 channels", kMode_RGB, 8, 2, 4},
        {"16-bit RGB of 2 channels", kMode_RGB, 16, 2, 4}, {"CMYK of 3 channels", kMode_CMYK, 8, 3, 4},
        {"indexed of no channel", kMode_Indexed, 8, 0, 4}, {"grayscale of no channel", kMode_Grayscale, 8, 0, 4},
        {"-32768 channels", kMode_RGB, 8, -32768, 4},  {"negative width", kMode_RGB, 8, 3, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Describe(c.mode, c.depth, c.channels, c.width);
        // With a table present, an indexed refusal must come from the depth or the channel count;
        // a missing table would give a different error.
        if (c.mode == kMode_Indexed) MakeTable(0);
        // Marker values that no choice produces, so a write to any of them before the refusal
        // shows up below.
        format.pixelType = 99;
        list.pixelTypes[0] = 99;
        count = 9;
        EXPECT_EQ(ChooseComposite(), kKroErr_BadFormat);
        EXPECT_EQ(format.pixelType, 99) << "nothing is offered";
        EXPECT_EQ(list.pixelTypes[0], 99);
        EXPECT_EQ(count, 9);
        EXPECT_EQ(format.width, c.width) << "the common fields are written";
        EXPECT_EQ(format.reserved, -1);
    }
    Describe(kMode_RGB, 8, 3, 4, -1);
    EXPECT_EQ(ChooseComposite(), kKroErr_BadFormat) << "negative height";
}

TEST_F(FormatChoice, LayersOfEveryKind) {
    struct Case {
        const char* name;
        std::uint32_t mode;
        std::initializer_list<std::int32_t> ids;
        bool transparencyProtected;
        KroResult result;
        Expected expected;
    };
    // The width is right - left = 4 - (-2) = 6, and the height 9 - 5 = 4.
    const std::int32_t w = 6;  // the layer's rectangle below
    // Protected transparency puts types 3 and 1 ahead of 2 and 0, but has no effect without a
    // transparency channel. A mask adds no component, yet it can change the type: gray {0, -2}
    // becomes type 3 with one component and rows of 6 bytes, while indexed {0, -2} stays type 2.
    // The last row has three channels by count, enough for RGB, but none with a colour id.
    const Case cases[] = {
        {"gray + transparency, protected", kMode_Grayscale, {0, -1}, true, kKroOk, {3, 2, 8, 2 * w, {3, 1, 2, 0}}},
        {"gray + transparency", kMode_Grayscale, {0, -1}, false, kKroOk, {3, 2, 8, 2 * w, {2, 0}}},
        {"gray + transparency + mask: the mask is no component", kMode_Grayscale, {-1, 0, -2}, true, kKroOk,
         {3, 2, 8, 2 * w, {3, 1, 2, 0}}},
        {"gray + mask", kMode_Grayscale, {0, -2}, false, kKroOk, {3, 1, 8, w, {2, 0}}},
        {"gray alone", kMode_Grayscale, {0}, true, kKroOk, {2, 1, 8, w, {2, 0}}},
        {"indexed + transparency, protected", kMode_Indexed, {-1, 0}, true, kKroOk, {3, 2, 8, 2 * w, {3, 1, 2, 0}}},
        {"indexed + mask", kMode_Indexed, {0, -2}, true, kKroOk, {2, 1, 8, w, {2, 0}}},
        {"RGB + transparency", kMode_RGB, {-1, 0, 1, 2}, false, kKroOk, {1, 4, 8, 4 * w, {1, 0}}},
        {"RGB + mask", kMode_RGB, {0, 1, 2, -2}, false, kKroOk, {0, 3, 8, 3 * w, {0}}},
        {"CMYK + mask counts the mask", kMode_CMYK, {0, 1, 2, 3, -2}, false, kKroOk, {4, 4, 8, 4 * w, {4, 1, 0}}},
        {"CMYK", kMode_CMYK, {0, 1, 2, 3}, false, kKroOk, {4, 4, 8, 4 * w, {4, 0}}},
        {"only a user mask", kMode_Grayscale, {-2}, false, kKroErr_BadFormat, {}},
        {"only transparency", kMode_Grayscale, {-1}, false, kKroErr_BadFormat, {}},
        {"RGB with a mask and no colour", kMode_RGB, {-1, -1, -1, -2}, false, kKroErr_BadFormat, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header keeps 3 channels and a 10 by 7 size throughout, so a result taken from it
        // instead of the layer would not match.
        Describe(c.mode, 8, 3);
        if (c.mode == kMode_Indexed) MakeTable(0);
        // Frees the previous case's records before MakeLayers replaces the pointer.
        doc->ReleaseLayers();
        PS30Layer* layers = MakeLayers(2);
        SetChannels(layers[1], c.ids);
        layers[1].transparencyProtected = c.transparencyProtected;
        layers[1].top = 5;
        layers[1].left = -2;
        layers[1].bottom = 9;
        layers[1].right = 4;
        // This count includes the mask: {-1, 0, -2} gives 3, while the colorChannelCount passed
        // below is 2.
        EXPECT_EQ(ImageChannelCount(*doc, 1), static_cast<std::int32_t>(c.ids.size()));
        ASSERT_EQ(ChooseFormat(*doc, 1, layers[1].colorChannelCount, w, 4, &format, &count, &list), c.result);
        if (c.result != kKroOk) continue;
        EXPECT_EQ(format.pixelType, c.expected.type);
        EXPECT_EQ(format.componentsPerPixel, c.expected.components);
        EXPECT_EQ(format.bitsPerComponent, c.expected.bits);
        EXPECT_EQ(format.rowBytes, c.expected.rowBytes);
        EXPECT_EQ(Offered(), c.expected.offered);
    }
}

TEST_F(FormatChoice, GrayRamps) {
    Describe(kMode_Grayscale, 8, 1);
    ASSERT_EQ(ChooseComposite(), kKroOk);
    ASSERT_EQ(format.paletteCount, 256);
    for (int k = 0; k < 256; ++k) {
        // Multiplying by 257 repeats the byte in both halves of 16 bits, so 255 becomes exactly
        // 65535 and 18 becomes 4626.
        const auto v = static_cast<std::uint16_t>(257 * k);
        ASSERT_EQ(format.palette[k].flags, 0);
        ASSERT_EQ(format.palette[k].red, v);
        ASSERT_EQ(format.palette[k].green, v);
        ASSERT_EQ(format.palette[k].blue, v);
        for (int b = 0; b < 3; ++b) ASSERT_EQ(doc->colorTable[3 * k + b], k);
    }

    Describe(kMode_Grayscale, 1, 1);
    ASSERT_EQ(ChooseComposite(), kKroOk);
    ASSERT_EQ(format.paletteCount, 2);
    EXPECT_EQ(format.palette[0].red, 0);
    EXPECT_EQ(doc->colorTable[0], 0);
    // Entries past the two in use are white as well, so the ramp fills the whole table even though
    // paletteCount is 2.
    for (int k = 1; k < 256; ++k) {
        ASSERT_EQ(format.palette[k].red, 65535);
        ASSERT_EQ(format.palette[k].blue, 65535);
        ASSERT_EQ(doc->colorTable[3 * k + 1], 255);
    }
    EXPECT_EQ(env.handles().LiveHandles(), 1) << "each ramp replaces the table before it";
}

TEST_F(FormatChoice, ARampWithoutMemoryKeepsTheTableItHad) {
    Describe(kMode_Duotone, 8, 1);
    MakeTable(7);
    const KroHandle before = doc->colorTableHandle;
    list.pixelTypes[0] = 99;
    count = 9;
    // Armed after MakeTable, so that the request refused is the ramp's own. The checks below fix
    // the order of work: the pixel type and palette count are already written by then, the
    // candidate list and count not yet.
    env.handles().FailRequest(1);
    EXPECT_EQ(ChooseComposite(), kKroErr_OutOfMemory);
    EXPECT_EQ(doc->colorTableHandle, before);
    // A ramp would have put 0 here, so 7 proves the old bytes survived.
    EXPECT_EQ(doc->colorTable[0], 7);
    EXPECT_EQ(format.pixelType, kPixelType_Indexed8);
    EXPECT_EQ(format.paletteCount, 256);
    EXPECT_EQ(list.pixelTypes[0], 99);
    EXPECT_EQ(count, 9);
}

TEST_F(FormatChoice, IndexedPalette) {
    Describe(kMode_Indexed, 8, 1);
    MakeTable(0);
    // Entries are three bytes, red, green, blue, so entry 5 occupies bytes 15 to 17.
    doc->colorTable[3 * 5] = 18;
    doc->colorTable[3 * 5 + 1] = 128;
    doc->colorTable[3 * 5 + 2] = 255;
    ASSERT_EQ(ChooseComposite(), kKroOk);
    EXPECT_EQ(format.paletteCount, 256);
    EXPECT_EQ(format.palette[5].flags, 0);
    EXPECT_EQ(format.palette[5].red, 18 * 257);
    EXPECT_EQ(format.palette[5].green, 128 * 257);
    EXPECT_EQ(format.palette[5].blue, 65535);
    EXPECT_EQ(doc->colorTable[3 * 5], 18) << "the table is left as the parse made it";

    doc->ReleaseColorTable();
    EXPECT_EQ(ChooseComposite(), kKroErr_OutOfMemory) << "no table to read";
}

TEST_F(FormatChoice, ResolutionIsTruncated) {
    Describe(kMode_RGB, 8, 3);
    // Truncation goes toward zero: -1.5 gives -1, where rounding down would give -2. Both axes
    // take the same value.
    for (const auto& [resolution, expected] : {std::pair{299.9, 299}, std::pair{72.0, 72}, std::pair{-1.5, -1}}) {
        doc->file.resolution = resolution;
        ASSERT_EQ(ChooseComposite(), kKroOk);
        EXPECT_EQ(format.xResolution, expected);
        EXPECT_EQ(format.yResolution, expected);
    }
}

TEST_F(FormatChoice, RowsTooLongForAnyBuffer) {
    // Four 16-bit components make 8 bytes a pixel, and 0x20000000 * 8 is 2^32, one more than 32
    // bits can hold; a 32-bit product would wrap to 0.
    Describe(kMode_RGB, 16, 4, 0x20000000);
    EXPECT_EQ(ChooseComposite(), kKroErr_OutOfMemory);
}

TEST_F(FormatChoice, AParsedDocumentOffersItsCompositeImage) {
    ASSERT_EQ(Parse(psdtest::CompositeDocument(psdtest::kCMYK, {psdtest::Fill(3, 2, 0), psdtest::Fill(3, 2, 0),
                                                                  psdtest::Fill(3, 2, 0), psdtest::Fill(3, 2, 0)})),
              kKroOk);
    // No ChooseFormat call is made here: the parse itself filled in the format and the list.
    EXPECT_EQ(format.pixelType, kPixelType_CMYK);
    EXPECT_EQ(format.width, 3);
    EXPECT_EQ(format.height, 2);
    EXPECT_EQ(Offered(), (std::vector<std::int32_t>{4, 0}));
    EXPECT_EQ(doc->currentLayer, kCompositeImage) << "the parse selects nothing";
}

// The fixture's name hides the function under test, so the tests must call it as ::SelectImage.
class SelectImage : public FormatChoice {
protected:
    // Without an index the result is an empty property list, which is refused; that differs from a
    // null selector, which means the composite. The fixture keeps the reference and releases it in
    // TearDown, so callers must not.
    IKroPropertyList* Selector(std::optional<std::int32_t> index) {
        hostkit::PropertyList* selector = hostkit::PropertyList::Create(env.sharedAccounting(), nullptr);
        if (index) selector->PutValue(kKroValue_Int32, &*index, 4, "kKroSelectorKey_layerIndex");
        selectors_.push_back(selector);
        return selector;
    }
    // The selectors use the environment's accounting, so they are released before the base fixture
    // is torn down.
    void TearDown() override {
        for (IKroPropertyList* selector : selectors_) selector->Release();
        FormatChoice::TearDown();
    }

private:
    std::vector<IKroPropertyList*> selectors_;
};

TEST_F(SelectImage, ALayerOrTheComposite) {
    Describe(kMode_RGB, 8, 3, 640, 480);
    PS30Layer* layers = MakeLayers(2);
    SetChannels(layers[0], {0, 1, 2});
    SetChannels(layers[1], {-1, 0, 1, 2, -2});
    // The rectangle is 28 - 20 = 8 wide and 15 - 10 = 5 high, unlike the header's 640 by 480. Of
    // the five channels the mask is left out, which leaves four for RGBA.
    layers[1].top = 10;
    layers[1].left = 20;
    layers[1].bottom = 15;
    layers[1].right = 28;

    ASSERT_EQ(::SelectImage(*doc, Selector(1), &format, &count, &list), kKroOk);
    EXPECT_EQ(doc->currentLayer, 1);
    EXPECT_EQ(format.width, 8);
    EXPECT_EQ(format.height, 5);
    EXPECT_EQ(format.pixelType, kPixelType_RGBA32);

    // A null selector also moves the current layer back from 1 to the composite.
    ASSERT_EQ(::SelectImage(*doc, nullptr, &format, &count, &list), kKroOk);
    EXPECT_EQ(doc->currentLayer, kCompositeImage);
    EXPECT_EQ(format.width, 640);
    EXPECT_EQ(format.pixelType, kPixelType_RGB24);
}

TEST_F(SelectImage, RefusedSelectionsChangeNothing) {
    Describe(kMode_RGB, 8, 3);
    PS30Layer* layers = MakeLayers(3);
    for (int i = 0; i < 3; ++i) {
        SetChannels(layers[i], {0, 1, 2});
        layers[i].bottom = 2;
        layers[i].right = 2;
    }
    layers[1].right = -1;  // crossed sides
    // The true width is 2^32 - 1, which a signed 32-bit subtraction cannot represent.
    layers[2].left = INT32_MIN;
    layers[2].right = INT32_MAX;  // wider than any image
    // A successful choice first makes layer 0 current, so a refusal that reset the selection to
    // the composite would be noticed.
    ASSERT_EQ(::SelectImage(*doc, Selector(0), &format, &count, &list), kKroOk);

    struct Case {
        const char* name;
        std::optional<std::int32_t> index;
        KroResult expected;
    };
    // A missing or out-of-range index is a bad argument; an existing layer with an unusable
    // rectangle is a bad format. With three layers the valid indices are 0 to 2.
    const Case cases[] = {
        {"index = layerCount", 3, kKroErr_BadArgument},
        {"index -1", -1, kKroErr_BadArgument},
        {"no index", {}, kKroErr_BadArgument},
        {"crossed rectangle", 1, kKroErr_BadFormat},
        {"too wide a rectangle", 2, kKroErr_BadFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(::SelectImage(*doc, Selector(c.index), &format, &count, &list), c.expected);
        EXPECT_EQ(doc->currentLayer, 0);
    }
    // A null selector is valid in itself, so here the mode causes the refusal, and the current
    // layer must change only once a format has been chosen.
    Describe(kMode_Lab, 8, 3);
    EXPECT_EQ(::SelectImage(*doc, nullptr, &format, &count, &list), kKroErr_BadFormat);
    EXPECT_EQ(doc->currentLayer, 0);
}

TEST_F(SelectImage, NoLayersToSelect) {
    Describe(kMode_RGB, 8, 3);
    EXPECT_EQ(::SelectImage(*doc, Selector(0), &format, &count, &list), kKroErr_BadArgument);
    // An absent layer counts as no channels, while the composite's count still comes from the
    // header.
    EXPECT_EQ(ImageChannelCount(*doc, 0), 0);
    EXPECT_EQ(ImageChannelCount(*doc, kCompositeImage), 3);
}

}  // namespace
}  // namespace parsetest
