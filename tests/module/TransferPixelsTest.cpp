// Delivered pixels through the loaded module: every pair of native and chosen
// type, composite images and layers, transparency and user masks, 16-bit and
// 1-bit documents, and the decisions on empty, tall and malformed images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/Environment.h"
#include "hostkit/Import.h"
#include "hostkit/Module.h"
#include "tests/module/LoadedModule.h"
#include "tests/support/PsdBuilder.h"

namespace {

using psdtest::Coding;
using psdtest::Plane;
using Bytes = std::vector<std::uint8_t>;

using moduletest::LoadModule;

// Options that transfer only image `image` (-1 the composite), the receptor
// choosing `chosen`.
hostkit::ImportOptions OneImageOptions(std::int32_t image, std::int32_t chosen) {
    // The choice is fixed in advance: every image is answered with `chosen`, and exactly one image
    // is asked for, which Transfer relies on when it expects one entry in the result. A negative
    // `image` turns the composite on and leaves the layer list as it is; otherwise the composite
    // is off and the list holds that single layer index.
    hostkit::ImportOptions options;
    options.probe = false;
    options.composite = image < 0;
    options.allLayers = false;
    if (image >= 0) options.layers = {image};
    options.policy = hostkit::ChoicePolicy::Given;
    options.givenType = chosen;
    return options;
}

// One transfer of image `image` (-1 the composite) with the receptor choosing
// `chosen`; the environment must be clean afterwards.
hostkit::ImportedImage Transfer(const Bytes& file, std::int32_t image, std::int32_t chosen) {
    // The environment is held by pointer so that its end can be placed by hand: the image is
    // copied out, the result is emptied, and only then is the environment destroyed. The returned
    // copy must therefore not be used to reach anything of the environment.
    auto environment = std::make_unique<hostkit::Environment>(LoadModule());
    hostkit::ImportResult result = hostkit::ImportBytes(*environment, file, OneImageOptions(image, chosen));
    EXPECT_EQ(result.attachResult, kKroOk);
    EXPECT_EQ(result.images.size(), 1u);
    // The count above is only an EXPECT, so an empty list gets here too; a default image is
    // returned then and the caller's own checks fail instead of front() being called on nothing.
    hostkit::ImportedImage imported = result.images.empty() ? hostkit::ImportedImage{} : result.images.front();
    result = {};
    environment.reset();  // nothing may outlive the import
    return imported;
}

// Runs the same import a second time, because Transfer has already destroyed its environment when
// it returns. The result lives in a block of its own so that whatever it holds is released before
// Clean() is asked; without the block it would still be alive and could be reported as a leak.
void ExpectClean(const Bytes& file, std::int32_t image, std::int32_t chosen) {
    auto environment = std::make_unique<hostkit::Environment>(LoadModule());
    { hostkit::ImportResult result = hostkit::ImportBytes(*environment, file, OneImageOptions(image, chosen)); }
    EXPECT_TRUE(environment->Clean()) << environment->LeakReport();
}

using Pixel = std::function<Bytes(std::int32_t x, std::int32_t y)>;

// Builds the expected delivery: top row first, pixels left to right, the components of a pixel
// side by side, no padding at the end of a row. The pixel function decides the component count and
// order, so a 9 pixel row of three components must come out as exactly 27 bytes.
Bytes Rows(std::int32_t width, std::int32_t height, const Pixel& pixel) {
    Bytes rows;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const Bytes p = pixel(x, y);
            rows.insert(rows.end(), p.begin(), p.end());
        }
    return rows;
}

// A width of 9 is awkward on purpose of the checks: a 1-bit row needs a second byte for its last
// pixel, and 27 bytes of RGB are no multiple of 4, so row padding would show up in the comparison.
constexpr std::int32_t W = 9, H = 4;

// Channel k's sample at (x, y): distinct in every channel, column and row.
std::uint8_t S(int k, std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(31 * k + 11 * x + 5 * y + 2); }
// Plane k of a test document. A 16-bit sample has S in its high byte and the column in its low
// byte: at k = 0, x = 1, y = 0 it is 13 * 256 + 1 = 3329. The cases that deliver 16-bit samples at
// 8 bits can therefore expect plain S, while those that keep 16 bits also notice a lost or swapped
// low byte.
Plane P(int k, int bits = 8) {
    return psdtest::FromFunction(W, H, bits, [k, bits](std::int32_t x, std::int32_t y) -> std::uint32_t {
        return bits == 16 ? S(k, x, y) * 256u + static_cast<std::uint32_t>(x) : S(k, x, y);
    });
}
// The planes are numbered from 0 in file order, so the k in a case's expected pixel is the
// channel's position in the document.
std::vector<Plane> Planes(int count, int bits = 8) {
    std::vector<Plane> planes;
    for (int k = 0; k < count; ++k) planes.push_back(P(k, bits));
    return planes;
}
// Photoshop documents store CMYK inverted, 255 meaning no ink, and the CMYK types are expected as
// ink amounts. A stored 2 is thus delivered as 253. Alpha is not ink and is compared through S
// directly.
std::uint8_t Ink(int k, std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(255 - S(k, x, y)); }
// Asked of the loaded module at run time, since the same tests run against modules with different
// rules; expectations that differ between them branch on this.
bool Later() { return moduletest::ModuleUnderTest().readsLaterDocuments; }
// CMYK as RGB: the 3.0 module subtracts ink and black from white, the module
// of later documents multiplies the stored samples (of `black`, channel 3 unless named).
std::uint8_t Rgb(int k, std::int32_t x, std::int32_t y, int black = 3) {
    // The two formulas give different bytes, so they can't be merged. For k = 0 at (0, 0) the
    // stored samples are 2 and, for black, 95: multiplying gives (190 + 127) / 255 = 1, while the
    // inks 253 + 160 exceed 255, are capped there and give 0. The cap keeps the subtraction from
    // wrapping round to a bright value.
    if (Later()) return static_cast<std::uint8_t>((S(k, x, y) * S(black, x, y) + 127u) / 255u);
    return static_cast<std::uint8_t>(255 - std::min(255, Ink(k, x, y) + Ink(black, x, y)));
}
// The index selects one of the test palette's entries, which is the colour an indexed document
// must show when it is converted to RGB.
Bytes Palette(std::uint8_t index) {
    const auto entry = psdtest::TestPalette()[index];
    return {entry.red, entry.green, entry.blue};
}
// Delivered 16-bit components are expected low byte first, the reverse of their order in the
// document: 3329 becomes 1, 13.
Bytes Le16(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (std::uint32_t v : values) out.push_back(static_cast<std::uint8_t>(v)), out.push_back(static_cast<std::uint8_t>(v >> 8));
    return out;
}
// Must stay the same formula as the 16-bit branch of P, as it is the expected value of the samples
// P writes.
std::uint32_t Wide(int k, std::int32_t x, std::int32_t y) { return S(k, x, y) * 256u + static_cast<std::uint32_t>(x); }
// The same for 16-bit samples, delivered at 8 bits (the later module multiplies at 16).
std::uint8_t Rgb16(int k, std::int32_t x, std::int32_t y) {
    // The product is taken at full width and only its high byte is kept, which is not the same as
    // multiplying the high bytes. At (0, 0) with k = 0, 512 * 24320 scales to 190, whose high byte
    // is 0, where the 8-bit formula gives 1. The largest product plus 32767 is 4294868992, which
    // still fits in 32 unsigned bits.
    if (Later()) return static_cast<std::uint8_t>((Wide(k, x, y) * Wide(3, x, y) + 32767u) / 65535u >> 8);
    return Rgb(k, x, y);
}

// One composite to build (mode, channels, bits), the type the receptor picks, and the format and
// pixels that must come back. In these cases 0 delivers three 8-bit components, 1 four, 2 a single
// index, while 3, 4 and 6 keep the document's own components.
struct CompositeCase {
    std::string name;
    std::uint16_t mode;
    int channels, bits;
    std::int32_t chosen;
    std::int16_t components, componentBits;
    std::int32_t rowBytes;
    Pixel pixel;  // null: packed bitmap rows, checked on their own
};

// The component counts here are those of the 3.0 module; ExpectedComposites adjusts them for the
// later one. The colour values need no such step, because Rgb and Rgb16 look up the module when
// the pixel function runs.
std::vector<CompositeCase> CompositeCases() {
    using psdtest::kCMYK, psdtest::kDuotone, psdtest::kGrayscale, psdtest::kIndexed, psdtest::kRGB;
    // In each entry rowBytes is width times components times bytes per component, written out
    // rather than computed: 16-bit RGBA has 4 * 2 = 8 bytes a pixel, so 8 * W = 72. Fewer document
    // channels than the chosen type needs are filled with opaque alpha, and surplus ones are
    // dropped.
    return {
        {"RGB kept", kRGB, 3, 8, 0, 3, 8, 3 * W, [](auto x, auto y) { return Bytes{S(0, x, y), S(1, x, y), S(2, x, y)}; }},
        {"RGBA kept", kRGB, 4, 8, 1, 4, 8, 4 * W,
         [](auto x, auto y) { return Bytes{S(0, x, y), S(1, x, y), S(2, x, y), S(3, x, y)}; }},
        {"RGB of five as RGBA", kRGB, 5, 8, 1, 4, 8, 4 * W,
         [](auto x, auto y) { return Bytes{S(0, x, y), S(1, x, y), S(2, x, y), S(3, x, y)}; }},
        {"RGBA to RGB", kRGB, 4, 8, 0, 3, 8, 3 * W, [](auto x, auto y) { return Bytes{S(0, x, y), S(1, x, y), S(2, x, y)}; }},
        {"indexed as indexes", kIndexed, 1, 8, 2, 1, 8, W, [](auto x, auto y) { return Bytes{S(0, x, y)}; }},
        {"indexed to RGB", kIndexed, 1, 8, 0, 3, 8, 3 * W, [](auto x, auto y) { return Palette(S(0, x, y)); }},
        {"indexed with a further channel kept", kIndexed, 2, 8, 3, 2, 8, 2 * W,
         [](auto x, auto y) { return Bytes{S(0, x, y), S(1, x, y)}; }},
        {"indexed with a further channel to RGBA", kIndexed, 2, 8, 1, 4, 8, 4 * W,
         [](auto x, auto y) {
             // Only the first channel goes through the palette; the further channel is passed on
             // unchanged as alpha.
             Bytes p = Palette(S(0, x, y));
             p.push_back(S(1, x, y));
             return p;
         }},
        {"indexed with a further channel to RGB", kIndexed, 2, 8, 0, 3, 8, 3 * W, [](auto x, auto y) { return Palette(S(0, x, y)); }},
        {"gray as indexes", kGrayscale, 1, 8, 2, 1, 8, W, [](auto x, auto y) { return Bytes{S(0, x, y)}; }},
        {"gray to RGB", kGrayscale, 1, 8, 0, 3, 8, 3 * W, [](auto x, auto y) { return Bytes(3, S(0, x, y)); }},
        {"gray with alpha to RGBA", kGrayscale, 2, 8, 1, 4, 8, 4 * W,
         [](auto x, auto y) { return Bytes{S(0, x, y), S(0, x, y), S(0, x, y), S(1, x, y)}; }},
        {"gray with alpha as indexes", kGrayscale, 2, 8, 2, 1, 8, W, [](auto x, auto y) { return Bytes{S(0, x, y)}; }},
        {"16-bit gray as indexes", kGrayscale, 1, 16, 2, 1, 8, W, [](auto x, auto y) { return Bytes{S(0, x, y)}; }},
        {"16-bit gray to RGB", kGrayscale, 1, 16, 0, 3, 8, 3 * W, [](auto x, auto y) { return Bytes(3, S(0, x, y)); }},
        {"duotone to RGB", kDuotone, 1, 8, 0, 3, 8, 3 * W, [](auto x, auto y) { return Bytes(3, S(0, x, y)); }},
        {"CMYK kept", kCMYK, 4, 8, 4, 4, 8, 4 * W,
         [](auto x, auto y) { return Bytes{Ink(0, x, y), Ink(1, x, y), Ink(2, x, y), Ink(3, x, y)}; }},
        {"CMYK with alpha kept: alpha as stored", kCMYK, 5, 8, 4, 5, 8, 5 * W,
         [](auto x, auto y) { return Bytes{Ink(0, x, y), Ink(1, x, y), Ink(2, x, y), Ink(3, x, y), S(4, x, y)}; }},
        {"CMYK to RGB", kCMYK, 4, 8, 0, 3, 8, 3 * W, [](auto x, auto y) { return Bytes{Rgb(0, x, y), Rgb(1, x, y), Rgb(2, x, y)}; }},
        {"CMYK of five to RGB: alpha dropped", kCMYK, 5, 8, 0, 3, 8, 3 * W,
         [](auto x, auto y) { return Bytes{Rgb(0, x, y), Rgb(1, x, y), Rgb(2, x, y)}; }},
        {"CMYK of four to RGBA: opaque", kCMYK, 4, 8, 1, 4, 8, 4 * W,
         [](auto x, auto y) { return Bytes{Rgb(0, x, y), Rgb(1, x, y), Rgb(2, x, y), 255}; }},
        {"CMYK of six to RGBA: a spot channel never overwrites alpha", kCMYK, 6, 8, 1, 4, 8, 4 * W,
         [](auto x, auto y) { return Bytes{Rgb(0, x, y), Rgb(1, x, y), Rgb(2, x, y), S(4, x, y)}; }},
        {"16-bit CMYK to RGB", kCMYK, 4, 16, 0, 3, 8, 3 * W,
         [](auto x, auto y) { return Bytes{Rgb16(0, x, y), Rgb16(1, x, y), Rgb16(2, x, y)}; }},
        {"16-bit RGB kept", kRGB, 3, 16, 6, 3, 16, 6 * W,
         [](auto x, auto y) { return Le16({Wide(0, x, y), Wide(1, x, y), Wide(2, x, y)}); }},
        {"16-bit RGBA kept", kRGB, 4, 16, 6, 4, 16, 8 * W,
         [](auto x, auto y) { return Le16({Wide(0, x, y), Wide(1, x, y), Wide(2, x, y), Wide(3, x, y)}); }},
        {"16-bit RGB to RGB", kRGB, 3, 16, 0, 3, 8, 3 * W, [](auto x, auto y) { return Bytes{S(0, x, y), S(1, x, y), S(2, x, y)}; }},
        {"16-bit RGB of three to RGBA: opaque", kRGB, 3, 16, 1, 4, 8, 4 * W,
         [](auto x, auto y) { return Bytes{S(0, x, y), S(1, x, y), S(2, x, y), 255}; }},
        {"16-bit RGBA to RGBA", kRGB, 4, 16, 1, 4, 8, 4 * W,
         [](auto x, auto y) { return Bytes{S(0, x, y), S(1, x, y), S(2, x, y), S(3, x, y)}; }},
    };
}

// The module of later documents describes a composite whose further channel
// is not marked as transparency by its colour channels alone: those cases
// keep fewer components.
std::vector<CompositeCase> ExpectedComposites() {
    // Cases are matched by their name, so a case renamed in CompositeCases has to be renamed here
    // as well, or the later module is held to the 3.0 component count.
    std::vector<CompositeCase> cases = CompositeCases();
    if (!Later()) return cases;
    for (CompositeCase& c : cases) {
        // The further channel disappears from both the format and the pixels, so the two
        // components of 18 bytes a row become one of 9. The cases that choose 1 are not touched:
        // that type has an alpha component of its own and takes the fourth channel either way.
        if (c.name == "indexed with a further channel kept") {
            c.components = 1, c.rowBytes = W;
            c.pixel = [](auto x, auto y) { return Bytes{S(0, x, y)}; };
        } else if (c.name == "CMYK with alpha kept: alpha as stored") {
            c.components = 4, c.rowBytes = 4 * W;
            c.pixel = [](auto x, auto y) { return Bytes{Ink(0, x, y), Ink(1, x, y), Ink(2, x, y), Ink(3, x, y)}; };
        } else if (c.name == "16-bit RGBA kept") {
            // Three components of two bytes remain, 54 bytes a row instead of 72. The bits per
            // component stay at 16.
            c.components = 3, c.rowBytes = 6 * W;
            c.pixel = [](auto x, auto y) { return Le16({Wide(0, x, y), Wide(1, x, y), Wide(2, x, y)}); };
        }
    }
    return cases;
}

// Each case is stored both raw and PackBits-coded and must give identical rows, so the coding
// can't leak into the delivered pixels. The result and the format are asserted, not merely
// expected, because the lines after them read the format.
TEST(TransferPixelsTest, CompositeImagesInEveryDeliveredType) {
    for (const CompositeCase& c : ExpectedComposites())
        for (Coding coding : {Coding::Raw, Coding::PackBits}) {
            SCOPED_TRACE(c.name + (coding == Coding::Raw ? ", raw" : ", PackBits"));
            const Bytes file = psdtest::CompositeDocument(c.mode, Planes(c.channels, c.bits), coding).Build();
            const hostkit::ImportedImage image = Transfer(file, -1, c.chosen);
            ASSERT_EQ(image.result, kKroOk) << image.callTrace;
            ASSERT_TRUE(image.format);
            EXPECT_EQ(image.format->pixelType, c.chosen);
            EXPECT_EQ(image.format->componentsPerPixel, c.components);
            EXPECT_EQ(image.format->bitsPerComponent, c.componentBits);
            EXPECT_EQ(image.format->rowBytes, c.rowBytes);
            EXPECT_EQ(image.rowCount, H);
            // The host kit counts irregularities in how the module made its calls. This can fail
            // even when every pixel is right, and the first one is printed as the lead to follow.
            EXPECT_EQ(image.anomalies, 0) << image.firstAnomaly;
            EXPECT_EQ(image.rows, Rows(W, H, c.pixel));
            ExpectClean(file, -1, c.chosen);
        }
}

// Bitmaps (and 1-bit gray) as indexes, as black-and-white RGB and packed.
TEST(TransferPixelsTest, OneBitImages) {
    // The pattern moves by one column from row to row: row 0 has columns 0, 3 and 6 set, row 1 has
    // 1, 4 and 7, row 2 has 2, 5 and 8. A shifted bit or row therefore shows, and row 2 needs the
    // single pixel in the second byte.
    const Plane bits = psdtest::FromFunction(W, H, 1, [](auto x, auto y) -> std::uint32_t { return (x + 2 * y) % 3 == 0; });
    struct Case {
        std::uint16_t mode;
        std::int32_t chosen;
        std::int32_t rowBytes;
    };
    // The packed type 7 is tried for the bitmap mode only, with 2 bytes for the 9 pixels of a row.
    // The 1-bit gray document must expand exactly as the bitmap does.
    for (const Case& c : {Case{psdtest::kBitmap, 2, W}, Case{psdtest::kBitmap, 0, 3 * W}, Case{psdtest::kBitmap, 7, 2},
                          Case{psdtest::kGrayscale, 2, W}, Case{psdtest::kGrayscale, 0, 3 * W}})
        for (Coding coding : {Coding::Raw, Coding::PackBits}) {
            SCOPED_TRACE(std::to_string(c.mode) + " as " + std::to_string(c.chosen));
            const Bytes file = psdtest::CompositeDocument(c.mode, {bits}, coding).Build();
            const hostkit::ImportedImage image = Transfer(file, -1, c.chosen);
            ASSERT_EQ(image.result, kKroOk);
            EXPECT_EQ(image.format->rowBytes, c.rowBytes);
            Bytes expected;
            for (std::int32_t y = 0; y < H; ++y) {
                if (c.chosen == 7) {
                    // Packed rows are compared whole, padding bits of the second byte included, so
                    // they must be passed through exactly as stored.
                    const Bytes packed = bits.RowBytes(y);  // a set bit black, as stored
                    expected.insert(expected.end(), packed.begin(), packed.end());
                    continue;
                }
                for (std::int32_t x = 0; x < W; ++x) {
                    const bool set = bits.At(x, y) != 0;  // a set bit is black
                    // Index 0 is black and index 1 white, as the palette check below confirms, so
                    // the delivered index is the opposite of the stored bit.
                    if (c.chosen == 2) expected.push_back(set ? 0 : 1);
                    else expected.insert(expected.end(), 3, set ? 0 : 255);
                }
            }
            EXPECT_EQ(image.rows, expected);
            // The indexes mean nothing without their palette, so its two entries are checked along
            // with them. Palette components are 16 bits wide, hence 65535 and not 255 for white.
            if (c.mode == psdtest::kBitmap && c.chosen == 2) {
                EXPECT_EQ(image.format->paletteCount, 2);
                EXPECT_EQ(image.format->palette[0].red, 0);
                EXPECT_EQ(image.format->palette[1].red, 65535);
            }
            ExpectClean(file, -1, c.chosen);
        }
}

// ---- layers ----

std::uint8_t Mul(std::uint32_t a, std::uint32_t b) { return static_cast<std::uint8_t>((a * b * 65793u + 8388608u) >> 24); }

// One layer to build and the pixels expected of it. An id of -1 marks transparency, -2 the user
// mask and 0 upwards the colours, and the position in `ids` is the k of the plane. With {-1, 0, 1,
// 2} transparency is plane 0 and red plane 1, so the expected colours start at S(1, x, y). Layers
// are 8-bit here, which lets the test derive the row size from `components`.
struct LayerCase {
    std::string name;
    std::uint16_t mode;
    std::vector<std::int16_t> ids;  // channel k holds P(k)
    std::optional<psdtest::LayerMask> mask;
    std::uint8_t flags;
    std::int32_t chosen;
    std::int16_t components;
    Pixel pixel;
};

// The mask at layer pixel (x, y): its sample P(k) inside (mask covering
// layer columns 2..6 and rows 1..2), the default colour outside.
std::uint8_t MaskValue(int k, std::int32_t x, std::int32_t y, std::uint8_t outside, bool invert) {
    // The mask has its own coordinates, starting at its top left corner: layer pixel (2, 1) reads
    // mask sample (0, 0) and (6, 2) reads (4, 1). Pixels outside the rectangle have no sample and
    // take the default colour.
    const bool inside = x >= 2 && x < 7 && y >= 1 && y < 3;
    const std::uint8_t m = inside ? S(k, x - 2, y - 1) : outside;
    // Inversion comes after the choice between sample and default, so it applies outside the
    // rectangle too: a default of 40 becomes 215.
    return invert ? static_cast<std::uint8_t>(255 - m) : m;
}

std::vector<LayerCase> LayerCases() {
    using psdtest::kCMYK, psdtest::kGrayscale, psdtest::kIndexed, psdtest::kRGB;
    // The rectangle is in document coordinates. The test puts the layer at row 20, column 30, so
    // 21 to 23 and 32 to 37 are the layer's rows 1 and 2 and its columns 2 to 6, the area
    // MaskValue assumes. Moving the layer or this mask means changing the other two places.
    psdtest::LayerMask mask;
    mask.top = 21, mask.left = 32, mask.bottom = 23, mask.right = 37, mask.defaultColor = 40;
    psdtest::LayerMask relative = mask;
    // With flag 0x01 the rectangle counts from the layer's own corner. It is the same area as
    // before, 21 - 20 = 1 and 32 - 30 = 2, so the expected pixels equal those of the absolute
    // mask.
    relative.top = 1, relative.left = 2, relative.bottom = 3, relative.right = 7, relative.flags = 0x01;
    psdtest::LayerMask inverted = mask;
    inverted.flags = 0x04;
    psdtest::LayerMask disabled = mask;
    // With flag 0x02 the mask must have no effect, yet its channel and rectangle are still in the
    // file. The expected alpha is the bare transparency.
    disabled.flags = 0x02;
    // Where alpha is delivered, it is transparency times mask over 255, rounded by Mul. At (8, 3),
    // outside the mask, transparency is 105: with the default of 40 that gives 16, and with the
    // inverted mask's 215 it gives 89. Types without alpha get the colours unchanged; neither
    // transparency nor mask is blended into them.
    return {
        {"RGB layer with transparency", kRGB, {-1, 0, 1, 2}, {}, 0, 1, 4,
         [](auto x, auto y) { return Bytes{S(1, x, y), S(2, x, y), S(3, x, y), S(0, x, y)}; }},
        {"RGB layer with transparency to RGB", kRGB, {-1, 0, 1, 2}, {}, 0, 0, 3,
         [](auto x, auto y) { return Bytes{S(1, x, y), S(2, x, y), S(3, x, y)}; }},
        {"RGB layer with transparency and mask", kRGB, {-1, 0, 1, 2, -2}, mask, 0, 1, 4,
         [](auto x, auto y) { return Bytes{S(1, x, y), S(2, x, y), S(3, x, y), Mul(S(0, x, y), MaskValue(4, x, y, 40, false))}; }},
        {"relative mask", kRGB, {-1, 0, 1, 2, -2}, relative, 0, 1, 4,
         [](auto x, auto y) { return Bytes{S(1, x, y), S(2, x, y), S(3, x, y), Mul(S(0, x, y), MaskValue(4, x, y, 40, false))}; }},
        {"inverted mask", kRGB, {-1, 0, 1, 2, -2}, inverted, 0, 1, 4,
         [](auto x, auto y) { return Bytes{S(1, x, y), S(2, x, y), S(3, x, y), Mul(S(0, x, y), MaskValue(4, x, y, 40, true))}; }},
        {"disabled mask", kRGB, {-1, 0, 1, 2, -2}, disabled, 0, 1, 4,
         [](auto x, auto y) { return Bytes{S(1, x, y), S(2, x, y), S(3, x, y), S(0, x, y)}; }},
        {"CMYK layer to RGBA", kCMYK, {-1, 0, 1, 2, 3, -2}, mask, 0, 1, 4,
         [](auto x, auto y) {
             // Black is named as plane 4 because transparency takes plane 0 and moves every ink up
             // by one.
             auto rgb = [&](int k) { return Rgb(k, x, y, 4); };
             return Bytes{rgb(1), rgb(2), rgb(3), Mul(S(0, x, y), MaskValue(5, x, y, 40, false))};
         }},
        {"CMYK layer kept", kCMYK, {-1, 0, 1, 2, 3, -2}, mask, 0, 4, 5,
         [](auto x, auto y) {
             // The four inks are inverted from their stored form, but transparency and mask are
             // used as stored. Unlike the composite with a further channel, a layer keeps its
             // fifth component with either module, since id -1 says what it is.
             return Bytes{Ink(1, x, y), Ink(2, x, y), Ink(3, x, y), Ink(4, x, y), Mul(S(0, x, y), MaskValue(5, x, y, 40, false))};
         }},
        {"gray layer with mask, kept (transparency protected)", kGrayscale, {-1, 0, -2}, mask, 0x01, 3, 2,
         [](auto x, auto y) { return Bytes{S(1, x, y), Mul(S(0, x, y), MaskValue(2, x, y, 40, false))}; }},
        {"gray layer to RGBA", kGrayscale, {-1, 0, -2}, mask, 0x01, 1, 4,
         [](auto x, auto y) { return Bytes{S(1, x, y), S(1, x, y), S(1, x, y), Mul(S(0, x, y), MaskValue(2, x, y, 40, false))}; }},
        {"gray layer as indexes", kGrayscale, {-1, 0, -2}, mask, 0, 2, 1, [](auto x, auto y) { return Bytes{S(1, x, y)}; }},
        {"indexed layer to RGB", kIndexed, {-1, 0}, {}, 0, 0, 3, [](auto x, auto y) { return Palette(S(1, x, y)); }},
        {"indexed layer to RGBA", kIndexed, {-1, 0}, {}, 0x01, 1, 4,
         [](auto x, auto y) {
             // The index is in plane 1 and the transparency in plane 0, so the order in the file
             // is the reverse of the delivered one.
             Bytes p = Palette(S(1, x, y));
             p.push_back(S(0, x, y));
             return p;
         }},
    };
}

TEST(TransferPixelsTest, LayersWithTransparencyAndUserMasks) {
    for (const LayerCase& c : LayerCases())
        for (Coding coding : {Coding::Raw, Coding::PackBits}) {
            SCOPED_TRACE(c.name + (coding == Coding::Raw ? ", raw" : ", PackBits"));
            // The composite gets just the colour planes its mode needs: four for CMYK, three for
            // RGB, one for gray and indexed. It is never transferred here, only the layer is.
            psdtest::Document doc = psdtest::CompositeDocument(c.mode, Planes(c.mode == psdtest::kCMYK ? 4 : c.mode == psdtest::kRGB ? 3 : 1));
            std::vector<std::pair<std::int16_t, Plane>> channels;
            for (std::size_t k = 0; k < c.ids.size(); ++k) {
                // The user mask's plane covers its rectangle (5 × 2).
                Plane plane = c.ids[k] == -2 ? psdtest::FromFunction(5, 2, 8, [k](auto x, auto y) -> std::uint32_t {
                    // The coordinates are the mask's own, so this sample is the one MaskValue
                    // looks up after taking off 2 columns and 1 row.
                    return S(static_cast<int>(k), x, y);
                })
                                             : P(static_cast<int>(k));
                channels.emplace_back(c.ids[k], plane);
            }
            psdtest::Layer layer = psdtest::MakeLayer(20, 30, 20 + H, 30 + W, channels, coding);
            layer.mask = c.mask;
            layer.flags = c.flags;
            // The layer under test is the second one, so its channel data is found only if the
            // lengths of the first layer's channels are added up correctly. The first layer is
            // mere filler and is never requested.
            doc.layers.layers = {psdtest::MakeLayer(0, 0, 1, 1, {{0, P(0)}, {1, P(1)}, {2, P(2)}}), layer};
            // The filler's rectangle is widened to the 9 by 4 size of the planes it was given, so
            // that its claimed size and its data agree.
            doc.layers.layers[0].bottom = 4, doc.layers.layers[0].right = 9;
            const Bytes file = doc.Build();
            const hostkit::ImportedImage image = Transfer(file, 1, c.chosen);
            ASSERT_EQ(image.result, kKroOk) << image.callTrace;
            EXPECT_EQ(image.format->componentsPerPixel, c.components);
            // The rows must be packed tightly, one byte per component, as Rows builds them.
            EXPECT_EQ(image.format->rowBytes, c.components * W);
            EXPECT_EQ(image.rows, Rows(W, H, c.pixel));
            ExpectClean(file, 1, c.chosen);
        }
}

// ---- decisions on empty, tall and malformed images ----

TEST(TransferPixelsTest, EmptyImageBeginsSetsFormatAndEnds) {
    // One image without columns and one without rows. The first has a height of 3 and still must
    // not deliver three rows of no bytes.
    for (auto [width, height] : {std::pair{0, 3}, {4, 0}}) {
        psdtest::Document doc = psdtest::CompositeDocument(psdtest::kRGB, {Plane{width, height, 8, {}}, Plane{width, height, 8, {}}, Plane{width, height, 8, {}}});
        const Bytes file = doc.Build();
        if (moduletest::ModuleUnderTest().readsLaterDocuments) {
            // Its documents have at least one row and one column: the attach fails.
            auto environment = std::make_unique<hostkit::Environment>(LoadModule());
            EXPECT_EQ(hostkit::ImportBytes(*environment, file, OneImageOptions(-1, 0)).attachResult, kKroErr_BadFormat);
            continue;
        }
        // An empty image is a success, not a failure: the transfer is ended exactly once, and the
        // trace may not hold any row call, which a row count of 0 alone would not prove.
        const hostkit::ImportedImage image = Transfer(file, -1, 0);
        EXPECT_EQ(image.result, kKroOk);
        EXPECT_EQ(image.rowCount, 0);
        EXPECT_EQ(image.endCalls, 1);
        EXPECT_EQ(image.callTrace.find("Row"), std::string::npos) << image.callTrace;
        ExpectClean(file, -1, 0);
    }
}

// A 40000 x 40000 large document: parsed, its layers described, the images
// whose rows the file lacks refused as truncated, a small layer delivered.
TEST(TransferPixelsTest, FortyThousandSquareLargeDocument) {
    if (!moduletest::ModuleUnderTest().readsLaterDocuments) GTEST_SKIP() << "a large document";
    const Bytes file = psdtest::FortyThousandSquareDocument().Build();

    auto environment = std::make_unique<hostkit::Environment>(LoadModule());
    // The choice of images is left at its defaults, which here bring the composite and both
    // layers; type 0 is picked for each of them.
    hostkit::ImportOptions options;
    options.probe = false;
    options.policy = hostkit::ChoicePolicy::Given;
    options.givenType = 0;
    {
        // The result is confined to this block so that it is gone before the environment is asked
        // whether it is clean. The sizes are asserted because the lines below index into the
        // lists.
        const hostkit::ImportResult result = hostkit::ImportBytes(*environment, file, options);
        ASSERT_EQ(result.attachResult, kKroOk);
        ASSERT_EQ(result.layerCount, 2);
        ASSERT_EQ(result.layers.size(), 2u);
        EXPECT_EQ(hostkit::FindEntry(result.layers[0].entries, "kKroSelectorKey_layerName")->AsString(), "whole");
        ASSERT_EQ(result.images.size(), 3u);
        // Decoded a band at a time: what fails is the rows the file does not hold.
        EXPECT_EQ(result.images[0].result, kKroErr_ReadFailed) << "the composite: 4.8 GB of RGB";
        // Selecting the image works, as its description is well formed; only reading its rows
        // fails. A check that refused the layer by size alone would fail here.
        EXPECT_EQ(result.images[1].selectResult, kKroOk);
        EXPECT_EQ(result.images[1].result, kKroErr_ReadFailed) << "the whole-document layer";
        EXPECT_EQ(result.images[2].result, kKroOk);
        // Six RGB pixels with red counting from 0 to 5, green 5 and blue 6. It shows that two
        // failed images before it don't spoil the delivery of a good one.
        EXPECT_EQ(result.images[2].rows, (Bytes{0, 5, 6, 1, 5, 6, 2, 5, 6, 3, 5, 6, 4, 5, 6, 5, 5, 6}));
    }
    EXPECT_TRUE(environment->Clean()) << environment->LeakReport();
}

TEST(TransferPixelsTest, EveryRowOfATallImage) {
    constexpr std::int32_t kTall = 30000;
    // The values repeat every 251 rows, not every 256, so a delivery displaced by a power of two
    // is noticed: 256 rows too far would read 5 where 0 belongs.
    const Plane tall = psdtest::FromFunction(1, kTall, 8, [](auto, auto y) -> std::uint32_t { return y % 251; });
    const Bytes file = psdtest::CompositeDocument(psdtest::kGrayscale, {tall}, Coding::PackBits).Build();
    const hostkit::ImportedImage image = Transfer(file, -1, 2);
    ASSERT_EQ(image.result, kKroOk);
    EXPECT_EQ(image.rowCount, kTall);
    ASSERT_EQ(image.rows.size(), static_cast<std::size_t>(kTall));
    // Asserted row by row so that the run stops at the first wrong row and names it, where
    // comparing whole vectors would print 30000 values.
    for (std::int32_t y = 0; y < kTall; ++y) ASSERT_EQ(image.rows[y], y % 251) << y;
}

// Rows come as they are decoded, a band at a time, or (the 3.0 module) all
// at once when the image is complete: a file cut inside its last channel's
// rows gives the rows of the bands before the cut, then the failure.
TEST(TransferPixelsTest, ACutInALaterBandComesAfterTheRowsOfTheBandsBeforeIt) {
    constexpr std::int32_t kWide = 4096, kTall = 1200, kRowsLeft = 600;  // RGB: 85 rows in 1 MiB
    // Each row is one repeated value, so all rows pack to the same length, and the place of the
    // cut can be calculated without decoding anything.
    const Plane plane = psdtest::FromFunction(kWide, kTall, 8, [](auto, auto y) -> std::uint32_t { return y % 251; });
    Bytes file = psdtest::CompositeDocument(psdtest::kRGB, {plane, plane, plane}, Coding::PackBits).Build();
    // Packs a single row and takes off 4 bytes, the two of the compression code and the two of the
    // row's length entry, which leaves the packed size of one row.
    const std::size_t rowBytes = psdtest::ChannelData(psdtest::Fill(kWide, 1, 7), Coding::PackBits).size() - 4;
    // The channels lie one after another and the composite ends the file, so this removes the last
    // 600 rows of the third channel. The first two channels and the table of row lengths stay
    // complete.
    file.resize(file.size() - rowBytes * (kTall - kRowsLeft));

    const hostkit::ImportedImage image = Transfer(file, -1, kPixelType_RGB24);
    EXPECT_EQ(image.result, kKroErr_ReadFailed);
    const std::int64_t bandBytes = moduletest::ModuleUnderTest().bandBytes;
    // A band holds as many whole rows as fit, but at least one. With 1 MiB and 12288 bytes a row
    // that is 85; with a band size of 1 the division gives 0 and is raised to 1.
    const std::int64_t bandRows = std::max<std::int64_t>(bandBytes / (3 * kWide), 1);
    // Only bands whose rows are complete in all three channels are delivered: 600 / 85 * 85 = 595
    // with 1 MiB bands, all 600 with single-row bands. A band size of 0 stands for delivery in one
    // piece, where the cut leaves no rows at all.
    EXPECT_EQ(image.rowCount, bandBytes == 0 ? 0 : kRowsLeft / bandRows * bandRows);
    EXPECT_EQ(image.endCalls, 0);
    // Guards the indexing below, which reads the first byte of each row that was counted.
    ASSERT_GE(image.rows.size(), static_cast<std::size_t>(image.rowCount) * 3 * kWide);
    for (std::int32_t y = 0; y < image.rowCount; ++y) ASSERT_EQ(image.rows[static_cast<std::size_t>(y) * 3 * kWide], y % 251) << y;
}

TEST(TransferPixelsTest, MalformedImagesFail) {
    // `change` damages a document that is otherwise valid, so that each failure has a single
    // cause; `image` is the one transferred and `expected` the error it must give.
    struct Case {
        std::string name;
        std::function<void(psdtest::Document&)> change;
        std::int32_t image;
        KroResult expected;
    };
    const std::vector<Case> cases = {
        // Raw rows under a ZIP code: unknown to the 3.0 module, no zlib stream to the later one.
        {"ZIP-coded composite", [](psdtest::Document& d) { d.composite.code = 2; }, -1,
         Later() ? kKroErr_ReadFailed : kKroErr_BadFormat},
        {"ZIP-coded layer channel",
         [](psdtest::Document& d) { d.layers.layers[0].channels[1].data = psdtest::ChannelData(P(1), Coding::Raw, 3); }, 0,
         Later() ? kKroErr_ReadFailed : kKroErr_BadFormat},
        {"a compression code no module knows", [](psdtest::Document& d) { d.composite.code = 4; }, -1, kKroErr_BadFormat},
        {"layer right of its left", [](psdtest::Document& d) { d.layers.layers[0].right = 10; }, 0, kKroErr_BadFormat},
        {"composite rows missing",
         [](psdtest::Document& d) {
             d.header.height = 20000;  // a small file claiming a large image
             d.composite.raw = Bytes{0, 0, 1, 2, 3};
         },
         -1, kKroErr_ReadFailed},
        {"layer channel placed past the file's end by the lengths before it",
         [](psdtest::Document& d) { d.layers.layers[0].channels[0].length = 100000; }, 0, kKroErr_ReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psdtest::Document doc = psdtest::CompositeDocument(psdtest::kRGB, Planes(3));
        // The layer starts at column 20, so the case that sets its right edge to 10 gives it a
        // negative width. In the case with a length of 100000 the first channel's own rows are
        // intact; it is the next channel, placed by adding that length, which falls beyond the
        // file.
        doc.layers.layers = {psdtest::MakeLayer(0, 20, H, 20 + W, {{0, P(0)}, {1, P(1)}, {2, P(2)}})};
        c.change(doc);
        const Bytes file = doc.Build();
        const hostkit::ImportedImage image = Transfer(file, c.image, 0);
        EXPECT_EQ(image.result, c.expected);
        // None of these failures may come after a delivered row, and a failed transfer isn't
        // ended, in contrast to the empty image above, which is.
        EXPECT_EQ(image.rowCount, 0);
        EXPECT_EQ(image.endCalls, 0);
        // The error paths have to release what they took just as the successful ones do, so each
        // malformed input is also run through the leak check.
        ExpectClean(file, c.image, 0);
    }
}

}  // namespace
