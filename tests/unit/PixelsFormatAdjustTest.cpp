// AdjustFormat: every pair of native and chosen type, the store flags and a
// format that describes the delivered rows truthfully.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/PS30Document.h"
#include "pixels/FormatAdjust.h"

namespace {

// One row of the table: the document's colour mode and the format as it stands before the call,
// the type asked for, then what the format and the store flags must be afterwards.
struct Case {
    std::string name;
    std::uint32_t mode;
    std::int32_t native;
    std::int16_t components, bits;
    std::int32_t chosen;
    std::int16_t wantComponents, wantBits;
    // Bits that add up: gray with a further channel to RGB wants 0x0C, which is the 0x04 of
    // indexed to RGB together with the 0x08 of RGBA to RGB. The rows going from 16 to 8 bits all
    // carry 0x01.
    std::uint32_t wantFlags;
    // Width times delivered components times bits, rounded up to whole bytes: 9 x 3 x 16 bits give
    // 54, while 9 x 1 x 1 bits give 2.
    std::int32_t wantRowBytes;  // for width 9
};

std::vector<Case> Cases() {
    return {
        {"RGB kept", kMode_RGB, 0, 3, 8, 0, 3, 8, 0, 27},
        {"RGBA kept", kMode_RGB, 1, 4, 8, 1, 4, 8, 0, 36},
        {"RGB of five kept as RGBA: four components", kMode_RGB, 1, 5, 8, 1, 4, 8, 0, 36},
        {"RGBA to RGB", kMode_RGB, 1, 4, 8, 0, 3, 8, 0x08, 27},
        {"RGB chosen as RGBA: opaque alpha", kMode_RGB, 0, 3, 8, 1, 4, 8, 0, 36},
        {"indexed to RGB", kMode_Indexed, 2, 1, 8, 0, 3, 8, 0x04, 27},
        {"indexed chosen as RGBA", kMode_Indexed, 2, 1, 8, 1, 4, 8, 0x02, 36},
        {"gray with a further channel to RGB", kMode_Grayscale, 3, 2, 8, 0, 3, 8, 0x0C, 27},
        {"gray with a further channel to RGBA", kMode_Grayscale, 3, 2, 8, 1, 4, 8, 0x02, 36},
        {"gray with a further channel to indexes", kMode_Grayscale, 3, 2, 8, 2, 1, 8, 0x08, 9},
        {"gray with a further channel kept", kMode_Grayscale, 3, 2, 8, 3, 2, 8, 0, 18},
        {"CMYK to RGB", kMode_CMYK, 4, 4, 8, 0, 3, 8, 0x20, 27},
        {"CMYK of four to RGBA", kMode_CMYK, 4, 4, 8, 1, 4, 8, 0x20, 36},
        {"CMYK of six to RGBA", kMode_CMYK, 4, 6, 8, 1, 4, 8, 0x20, 36},
        {"CMYK of five kept", kMode_CMYK, 4, 5, 8, 4, 5, 8, 0, 45},
        {"16-bit RGB kept", kMode_RGB, 6, 3, 16, 6, 3, 16, 0, 54},
        {"16-bit RGBA kept", kMode_RGB, 6, 4, 16, 6, 4, 16, 0, 72},
        {"16-bit RGB to RGB", kMode_RGB, 6, 3, 16, 0, 3, 8, 0x09, 27},
        {"16-bit RGBA to RGBA", kMode_RGB, 6, 4, 16, 1, 4, 8, 0x01, 36},
        {"16-bit RGB of three to RGBA", kMode_RGB, 6, 3, 16, 1, 4, 8, 0x01, 36},
        {"bitmap to indexes", kMode_Bitmap, 7, 1, 1, 2, 1, 8, 0, 9},
        {"bitmap to RGB", kMode_Bitmap, 7, 1, 1, 0, 3, 8, 0x40, 27},
        {"bitmap packed", kMode_Bitmap, 7, 1, 1, 7, 1, 1, 0, 2},
        // A type no conversion serves keeps the native layout under its label.
        {"RGB labelled 5", kMode_RGB, 0, 3, 8, 5, 3, 8, 0, 27},
        {"RGB labelled 7", kMode_RGB, 0, 3, 8, 7, 3, 8, 0, 27},
        {"16-bit RGB labelled 2", kMode_RGB, 6, 3, 16, 2, 3, 16, 0, 54},
        {"bitmap labelled 4", kMode_Bitmap, 7, 1, 1, 4, 1, 1, 0, 2},
        {"CMYK labelled 6", kMode_CMYK, 4, 4, 8, 6, 4, 8, 0, 36},
    };
}

// AdjustFormat rewrites the format in place and returns the flags, so both are checked. Document
// and format are built anew for each row, and no row can lean on what an earlier one left.
TEST(PixelsFormatAdjustTest, EveryPair) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        CPS30Document document;
        // The mode is read from the document, not from the format, so it has to be set before the
        // call.
        document.file.header.colorMode = c.mode;
        KroPixelFormat format{};
        format.width = 9;
        format.height = 2;
        format.pixelType = c.native;
        format.componentsPerPixel = c.components;
        format.bitsPerComponent = c.bits;
        format.paletteCount = 0;
        const StoreConversion conversion = AdjustFormat(document, c.chosen, &format);
        // The type becomes the chosen one even where no conversion applies: RGB labelled 5 reports
        // type 5 but keeps three components of 8 bits and 27 bytes.
        EXPECT_EQ(format.pixelType, c.chosen);
        EXPECT_EQ(format.componentsPerPixel, c.wantComponents);
        EXPECT_EQ(format.bitsPerComponent, c.wantBits);
        EXPECT_EQ(conversion.storeFlags, c.wantFlags);
        EXPECT_EQ(format.rowBytes, c.wantRowBytes);
    }
}

// One bit per pixel turns into an index, which needs a palette to mean anything: entry 0 black,
// all later entries white.
TEST(PixelsFormatAdjustTest, BitmapAsIndexesGetsABlackAndWhitePalette) {
    CPS30Document document;
    document.file.header.colorMode = kMode_Bitmap;
    KroPixelFormat format{};
    format.width = 8;
    format.pixelType = 7;
    format.componentsPerPixel = 1;
    format.bitsPerComponent = 1;
    AdjustFormat(document, 2, &format);
    EXPECT_EQ(format.paletteCount, 2);
    EXPECT_EQ(format.paletteCapacity, 256);
    EXPECT_EQ(format.palette[0].red, 0);
    EXPECT_EQ(format.palette[0].blue, 0);
    // ASSERT ends the test at the first wrong entry instead of reporting up to 255 of them.
    for (int k = 1; k < 256; ++k) {
        ASSERT_EQ(format.palette[k].flags, 0);
        ASSERT_EQ(format.palette[k].green, 65535);
    }
}

TEST(PixelsFormatAdjustTest, PackedWidths) {
    // Bits round up to whole bytes: 9 pixels need 2, 8 fill exactly 1, a single pixel still takes
    // 1, and an empty row takes none.
    for (auto [width, rowBytes] : {std::pair{9, 2}, {8, 1}, {0, 0}, {1, 1}}) {
        CPS30Document document;
        KroPixelFormat format{};
        format.width = width;
        format.pixelType = 7;
        format.componentsPerPixel = 1;
        format.bitsPerComponent = 1;
        AdjustFormat(document, 7, &format);
        EXPECT_EQ(format.rowBytes, rowBytes) << width;
    }
}

// A gray layer's user mask is folded into its alpha: the delivered pixel holds
// the gray level and the transparency, not a component for the mask.
TEST(PixelsFormatAdjustTest, GrayLayerWithUserMaskCountsDeliveredComponents) {
    // Declared ahead of the document that borrows its address, so it is destroyed after it.
    PS30Layer layer{};
    // Three channels in all: the two counted as colour channels on the next line, plus the user
    // mask.
    layer.channelCount = 3;
    layer.colorChannelCount = 2;
    layer.hasUserMask = 1;
    CPS30Document document;
    document.file.header.colorMode = kMode_Grayscale;
    document.layers = &layer;
    document.layerCount = 1;
    document.currentLayer = 0;
    KroPixelFormat format{};
    format.width = 5;
    format.pixelType = 3;
    format.componentsPerPixel = 3;
    format.bitsPerComponent = 8;
    AdjustFormat(document, 3, &format);
    // 5 pixels x 2 components of one byte; counting the mask would give 15. These checks are
    // EXPECT because an ASSERT would return before the borrowed layer is detached below.
    EXPECT_EQ(format.rowBytes, 10);
    EXPECT_EQ(format.componentsPerPixel, 2);
    document.layers = nullptr;  // not the document's to free
    document.layerCount = 0;
}

// Eight bytes per pixel at this width come to 17179869176, far past 32 bits. Cut to 32 bits that
// would read as -8, so the value is held at the maximum instead.
TEST(PixelsFormatAdjustTest, RowBytesThatDoNotFitStayAtTheLargestValue) {
    CPS30Document document;
    KroPixelFormat format{};
    format.width = 0x7FFFFFFF;
    format.pixelType = 6;
    format.componentsPerPixel = 4;
    format.bitsPerComponent = 16;
    AdjustFormat(document, 6, &format);
    EXPECT_EQ(format.rowBytes, 0x7FFFFFFF);
}

}  // namespace
