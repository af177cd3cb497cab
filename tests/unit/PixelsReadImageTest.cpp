// ReadImage with its channel plan, over documents set up by hand: which
// channel lands in which component, conversions, alpha, 16-bit samples, packed
// bitmaps, positioning by channel lengths, refusals and allocation failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pixels/MulDiv255.h"
#include "tests/support/PsdBuilder.h"
#include "tests/unit/PixelsHarness.h"

namespace {

using pixeltest::CollectedRows;
using pixeltest::Bytes;
using pixeltest::Harness;
using pixeltest::NativeFormat;
using pixeltest::kSingleRows;
using psdtest::Coding;
using psdtest::Plane;

// Value depends on these sizes. With y at most 2, 3 * y stays below the 9 that one step in x adds,
// so no two pixels of a plane get the same number. An H of 4 would make (0, 3) and (1, 0) both 10
// in plane 0, and a swapped pixel could pass unseen.
constexpr std::int32_t W = 7, H = 3;

// The order matters. LayerChannelPlans takes the index modulo 2 to get just raw and PackBits, and
// modulo 4 to get the ZIP codings as well, so the two ZIP entries have to stay last.
constexpr Coding kEveryCoding[] = {Coding::Raw, Coding::PackBits, Coding::Zip, Coding::ZipPredicted};

std::string CodingName(Coding coding) {
    switch (coding) {
    case Coding::Raw: return "raw";
    case Coding::PackBits: return "PackBits";
    case Coding::Zip: return "ZIP";
    case Coding::ZipPredicted: return "ZIP with prediction";
    }
    // Reached only for a value that is none of the four enumerators.
    return "?";
}

// ZIP-coded channels need the decoders of later documents.
void UseDecodersFor(Harness& h, Coding coding) {
    // For the other codings the flag keeps the value the harness gave it. It has to be set before
    // the transfer starts; whether the bytes are already in place does not matter.
    if (coding == Coding::Zip || coding == Coding::ZipPredicted) h.doc().file.dialect.zipCompression = true;
}

// Distinct planes: channel k's value at (x, y).
std::uint16_t Value(int k, std::int32_t x, std::int32_t y) { return static_cast<std::uint16_t>(40 * k + 9 * x + 3 * y + 1); }
// A 16-bit sample has Value in its high byte and Value + 3 in its low byte: 1 becomes 260, or
// 0x0104. The two bytes differ, so taking the low byte or swapping the pair shows up. This holds
// while Value is at most 252; above that the + 3 carries into the high byte. Planes 0 to 4 end at
// 221.
Plane PlaneOf(int k, int bits = 8) {
    return psdtest::FromFunction(W, H, bits, [k, bits](std::int32_t x, std::int32_t y) -> std::uint32_t {
        return bits == 16 ? Value(k, x, y) * 257u + 3 : Value(k, x, y);
    });
}

// Sets up a document whose current image is the composite. An empty plane list is filled with
// PlaneOf(0) up to PlaneOf(channels - 1) at the given depth, which is what the expected-pixel
// models assume.
void SetComposite(Harness& h, std::uint32_t mode, int channels, int depth, Coding coding,
                  std::vector<Plane> planes = {}) {
    if (planes.empty())
        for (int k = 0; k < channels; ++k) planes.push_back(PlaneOf(k, depth));
    CPS30Document& d = h.doc();
    d.file.header.colorMode = mode;
    d.file.header.channelCount = static_cast<std::int16_t>(channels);
    d.file.header.width = W;
    d.file.header.height = H;
    d.file.header.depth = static_cast<std::int16_t>(depth);
    d.currentLayer = kCompositeImage;
    // These five bytes match the layer section fields set below: start 1 plus length 4 puts the
    // composite data at offset 5. Change one and the others must follow. The filler is 0xEE, so a
    // read from the wrong offset does not find a plausible compression code.
    Bytes bytes(5, 0xEE);  // the composite data does not start at 0
    const Bytes data = psdtest::CompositeData(planes, coding);
    bytes.insert(bytes.end(), data.begin(), data.end());
    d.file.layerSectionStart = 1;
    d.file.layerSectionLength = 4;
    UseDecodersFor(h, coding);
    h.UseBytes(bytes);
}

using PixelModel = std::function<Bytes(std::int32_t x, std::int32_t y)>;

// Builds the expected output by calling the model for each pixel, row by row from the top. Rows
// follow one another without padding, and the model alone decides how many bytes a pixel takes.
Bytes ModelRows(const PixelModel& model, std::int32_t width, std::int32_t height) {
    Bytes rows;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const Bytes pixel = model(x, y);
            rows.insert(rows.end(), pixel.begin(), pixel.end());
        }
    return rows;
}

// The cast wraps for plane 5, whose last pixels pass 255: at (6, 2) Value is 200 + 54 + 6 + 1 =
// 261, so the expected byte is 5.
std::uint8_t V(int k, std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(Value(k, x, y)); }
// CMYK samples are stored inverted, 255 meaning no ink, so the ink amount is 255 minus the stored
// byte.
std::uint8_t Ink(int k, std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(255 - V(k, x, y)); }
// Takes black from channel 3, so it fits only images whose fourth channel is K. At (6, 2), channel
// 2 is stored as 141 and K as 181: the inks are 114 and 74, their sum 188, the result 67. The sum
// is an int, so inks of 254 and 134 give 388, which the min cuts to 255 and so to 0, with no wrap
// at 256.
std::uint8_t CmykToRgb(int k, std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>(255 - std::min(255, Ink(k, x, y) + Ink(3, x, y)));
}

// One conversion of the composite: the document's mode and channels, the native format offered for
// it, the pixel type asked for, and a model of the resulting pixel.
struct CompositeCase {
    std::string name;
    std::uint32_t mode;
    int channels, depth;
    std::int32_t nativeType;
    // These describe the native format, not the file. The component count includes the further
    // channels, and the bits can differ from depth: 16-bit gray and CMYK are offered with 8 bits
    // here, 16-bit RGB with 16.
    std::int16_t nativeComponents, nativeBits;
    // The pixel type asked for. In these cases 0 gives RGB, 1 RGBA, 2 indexes, 3 gray with its
    // further channels, 4 CMYK with its further channels and 6 RGB in 16 bits.
    std::int32_t chosen;
    PixelModel expected;
};

std::vector<CompositeCase> CompositeCases() {
    return {
        {"RGB kept", kMode_RGB, 3, 8, 0, 3, 8, 0, [](auto x, auto y) { return Bytes{V(0, x, y), V(1, x, y), V(2, x, y)}; }},
        {"RGB chosen as RGBA gets opaque alpha", kMode_RGB, 3, 8, 0, 3, 8, 1,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(1, x, y), V(2, x, y), 255}; }},
        {"RGBA of five keeps channels 0 to 3", kMode_RGB, 5, 8, 1, 5, 8, 1,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(1, x, y), V(2, x, y), V(3, x, y)}; }},
        {"RGBA to RGB drops the alpha", kMode_RGB, 4, 8, 1, 4, 8, 0,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(1, x, y), V(2, x, y)}; }},
        {"CMYK kept: inks inverted, further channels as stored", kMode_CMYK, 6, 8, 4, 6, 8, 4,
         [](auto x, auto y) {
             // Only the four inks are inverted. Channels 4 and 5 are not inks and must come
             // through unchanged.
             return Bytes{Ink(0, x, y), Ink(1, x, y), Ink(2, x, y), Ink(3, x, y), V(4, x, y), V(5, x, y)};
         }},
        {"CMYK to RGB", kMode_CMYK, 5, 8, 4, 5, 8, 0,
         [](auto x, auto y) { return Bytes{CmykToRgb(0, x, y), CmykToRgb(1, x, y), CmykToRgb(2, x, y)}; }},
        {"CMYK of four to RGBA: opaque", kMode_CMYK, 4, 8, 4, 4, 8, 1,
         [](auto x, auto y) { return Bytes{CmykToRgb(0, x, y), CmykToRgb(1, x, y), CmykToRgb(2, x, y), 255}; }},
        {"CMYK of six to RGBA: channel 4 is alpha, 5 dropped", kMode_CMYK, 6, 8, 4, 6, 8, 1,
         [](auto x, auto y) {
             // Channel 4 becomes alpha without inversion, while the colours are built from
             // inverted samples.
             return Bytes{CmykToRgb(0, x, y), CmykToRgb(1, x, y), CmykToRgb(2, x, y), V(4, x, y)};
         }},
        {"gray with two further channels kept", kMode_Grayscale, 3, 8, 3, 3, 8, 3,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(1, x, y), V(2, x, y)}; }},
        {"gray with further channels as indexes", kMode_Grayscale, 3, 8, 3, 3, 8, 2,
         [](auto x, auto y) { return Bytes{V(0, x, y)}; }},
        {"gray with further channels to RGB", kMode_Grayscale, 3, 8, 3, 3, 8, 0,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(0, x, y), V(0, x, y)}; }},
        {"gray with further channels to RGBA: channel 1 alpha, 2 dropped", kMode_Grayscale, 3, 8, 3, 3, 8, 1,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(0, x, y), V(0, x, y), V(1, x, y)}; }},
        {"gray to RGBA: opaque", kMode_Grayscale, 1, 8, 2, 1, 8, 1,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(0, x, y), V(0, x, y), 255}; }},
        {"16-bit gray as indexes: high bytes", kMode_Grayscale, 1, 16, 2, 1, 8, 2,
         [](auto x, auto y) { return Bytes{V(0, x, y)}; }},
        {"16-bit CMYK kept: 255 minus the high byte", kMode_CMYK, 4, 16, 4, 4, 8, 4,
         [](auto x, auto y) { return Bytes{Ink(0, x, y), Ink(1, x, y), Ink(2, x, y), Ink(3, x, y)}; }},
        {"16-bit RGB to RGB", kMode_RGB, 3, 16, 6, 3, 16, 0,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(1, x, y), V(2, x, y)}; }},
        {"16-bit RGB of three to RGBA", kMode_RGB, 3, 16, 6, 3, 16, 1,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(1, x, y), V(2, x, y), 255}; }},
        {"16-bit RGB kept: machine order", kMode_RGB, 4, 16, 6, 4, 16, 6,
         [](auto x, auto y) {
             // Eight bytes per pixel here, two for each of the four channels. At (0, 0) channel 0
             // is 260, so its bytes are 4 and then 1.
             Bytes pixel;
             for (int k = 0; k < 4; ++k) {
                 const std::uint16_t v = static_cast<std::uint16_t>(Value(k, x, y) * 257u + 3);
                 pixel.push_back(static_cast<std::uint8_t>(v));  // little-endian machine
                 pixel.push_back(static_cast<std::uint8_t>(v >> 8));
             }
             return pixel;
         }},
    };
}

// Runs each case in each of the four codings. The expected pixels do not depend on the coding, so
// a failure in only one of them points to its decoder and not to the channel plan.
TEST(PixelsReadImageTest, CompositeChannelPlans) {
    std::uint8_t ramp[768];
    // A gray ramp in which entry k is (k, k, k). Looking a sample up in it gives the same value
    // back, so the models can use V directly for RGB results from gray.
    for (int k = 0; k < 256; ++k) ramp[3 * k] = ramp[3 * k + 1] = ramp[3 * k + 2] = static_cast<std::uint8_t>(k);
    for (const CompositeCase& c : CompositeCases())
        for (Coding coding : kEveryCoding) {
            SCOPED_TRACE(c.name + ", " + CodingName(coding));
            // A new harness for each combination, so the ZIP flag, the colour table and the
            // handles of one run cannot carry over into the next.
            Harness h;
            SetComposite(h, c.mode, c.channels, c.depth, coding);
            if (c.mode == kMode_Grayscale) h.MakeColorTable(ramp);
            Bytes rows;
            KroPixelFormat format = NativeFormat(c.nativeType, W, H, c.nativeComponents, c.nativeBits);
            // ASSERT leaves the whole test on a failure, so the remaining cases do not run. The
            // rows are compared only after a transfer that succeeded.
            ASSERT_EQ(h.Transfer(format, c.chosen, &rows), kKroOk);
            EXPECT_EQ(rows, ModelRows(c.expected, W, H));
            EXPECT_EQ(h.Finish(), "");
        }
}

TEST(PixelsReadImageTest, BitmapAsIndexesRgbAndPackedBits) {
    // Ten pixels need two bytes per row and leave six bits of the second unused, so a reader that
    // assumes whole bytes of pixels would fail. The set bits are columns 0, 4 and 8 in row 0 and
    // columns 1, 5 and 9 in row 1.
    const Plane bits = psdtest::FromFunction(10, 2, 1, [](auto x, auto y) -> std::uint32_t { return (x * 3 + y) % 4 == 0; });
    // The pixel types asked for, in this order: indexes, RGB and the packed bits themselves.
    for (std::int32_t chosen : {2, 0, 7}) {
        SCOPED_TRACE(chosen);
        Harness h;
        CPS30Document& d = h.doc();
        d.file.header.colorMode = kMode_Bitmap;
        d.file.header.channelCount = 1;
        d.file.header.width = 10;
        d.file.header.height = 2;
        d.file.header.depth = 1;
        // This data starts at byte 0, since the test leaves the layer section fields alone.
        h.UseBytes(psdtest::CompositeData(std::vector<Plane>{bits}, Coding::PackBits));
        Bytes rows;
        ASSERT_EQ(h.Transfer(NativeFormat(7, 10, 2, 1, 1), chosen, &rows), kKroOk);
        Bytes expected;
        for (std::int32_t y = 0; y < 2; ++y) {
            if (chosen == 7) {
                const Bytes packed = bits.RowBytes(y);  // a set bit black, as the file stores it
                expected.insert(expected.end(), packed.begin(), packed.end());
                // The packed row is already complete, so the per-pixel loop below must not add to
                // it.
                continue;
            }
            for (std::int32_t x = 0; x < 10; ++x) {
                const bool set = bits.At(x, y) != 0;
                // A set bit is black: index 0, or RGB 0, 0, 0. A clear bit is index 1, or 255
                // three times.
                if (chosen == 2) expected.push_back(set ? 0 : 1);
                else expected.insert(expected.end(), 3, set ? 0 : 255);
            }
        }
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(h.Finish(), "");
    }
}

TEST(PixelsReadImageTest, ShortPackBitsRowsEndInZeros) {
    Harness h;
    CPS30Document& d = h.doc();
    d.file.header.colorMode = kMode_CMYK;
    d.file.header.channelCount = 4;
    d.file.header.width = 4;
    d.file.header.height = 1;
    d.file.header.depth = 8;
    // One code, a table of four rows of 2 bytes, each a literal of one byte.
    Bytes bytes = {0, 1, 0, 2, 0, 2, 0, 2, 0, 2};
    // The header byte 0x00 announces a literal run of one byte. An ink of 10 is stored as 245 and
    // comes back as 10 in the first pixel. The width is 4, so three samples of each row are
    // missing from the data.
    for (std::uint8_t ink : {10, 20, 30, 0}) bytes.insert(bytes.end(), {0x00, static_cast<std::uint8_t>(255 - ink)});
    h.UseBytes(bytes);
    Bytes rows;
    ASSERT_EQ(h.Transfer(NativeFormat(4, 4, 1, 4), 4, &rows), kKroOk);
    // The missing samples are 0 as stored, so full ink once inverted.
    EXPECT_EQ(rows, (Bytes{10, 20, 30, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(h.Finish(), "");
}

// ---- layers ----

struct LayerChannelPlan {
    // Ids from 0 up are colour channels, -1 is the transparency and -2 the user mask. The position
    // in the list is the order in the file, which is independent of the id.
    std::int16_t id;
    Plane plane;
    Coding coding = Coding::Raw;
};

// Describes one layer for SetLayer. The defaults give an 8-bit RGB layer of W by H pixels without
// channels, so a test changes only what it is about.
struct LayerSetup {
    std::uint32_t mode = kMode_RGB;
    int depth = 8;
    // Bottom and right are exclusive: rows 10 to 12 and columns 10 to 16. The origin is not 0, so
    // mixing up layer and document coordinates changes the result.
    std::int32_t top = 10, left = 10, bottom = 10 + H, right = 10 + W;
    std::vector<LayerChannelPlan> channels;
    bool hasMask = false;
    std::int32_t maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
    // The mask's value for layer pixels outside the mask rectangle.
    std::uint8_t maskDefault = 0;
    bool maskRelative = false, maskEnabled = true, maskInvert = false;
};

// Writes the layer's channel data after another layer's 3 bytes, and its record.
void SetLayer(Harness& h, const LayerSetup& s, Bytes bytesAfter = {}) {
    CPS30Document& d = h.doc();
    d.file.header.colorMode = s.mode;
    d.file.header.depth = static_cast<std::int16_t>(s.depth);
    // Stays 3 whatever channels the layer has. The layer's own list below says what is really
    // stored for it.
    d.file.header.channelCount = 3;
    d.file.header.width = 100;
    d.file.header.height = 100;
    PS30Layer* layers = h.MakeLayers(2);
    // The earlier layer's length has to be added to layerDataStart to find the current layer: 1 +
    // 3 = 4, which is the number of filler bytes placed before the channel data below.
    layers[0].channelDataLength = 3;
    PS30Layer& layer = layers[1];
    layer.top = s.top, layer.left = s.left, layer.bottom = s.bottom, layer.right = s.right;
    layer.channelCount = static_cast<std::uint16_t>(s.channels.size());
    Bytes bytes = {0xEE, 0xEE, 0xEE, 0xEE};
    d.file.layerDataStart = 1;
    for (std::size_t k = 0; k < s.channels.size(); ++k) {
        const Bytes data = psdtest::ChannelData(s.channels[k].plane, s.channels[k].coding);
        layer.channelIds[k] = s.channels[k].id;
        // The length covers the whole encoded channel, with the two-byte compression code in
        // front. A raw W by H plane of 8 bits has 2 + 21 = 23 bytes.
        layer.channelLengths[k] = static_cast<std::uint32_t>(data.size());
        layer.channelDataLength += static_cast<std::uint32_t>(data.size());
        // Every id other than -2 adds to colorChannelCount, so the transparency is counted there,
        // and so is an id such as -3.
        if (s.channels[k].id == -2) layer.hasUserMask = 1;
        else ++layer.colorChannelCount;
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    bytes.insert(bytes.end(), bytesAfter.begin(), bytesAfter.end());
    layer.maskTop = s.maskTop, layer.maskLeft = s.maskLeft, layer.maskBottom = s.maskBottom, layer.maskRight = s.maskRight;
    layer.maskDefaultColor = s.maskDefault;
    layer.maskPositionRelative = s.maskRelative;
    layer.maskEnabled = s.maskEnabled;
    layer.maskInvert = s.maskInvert;
    d.currentLayer = 1;
    h.UseBytes(bytes);
}

// The user mask's value at layer pixel (x, y) for a mask plane whose sample at
// mask column i, row j is maskPlane.At(i, j).
std::uint8_t MaskAt(const LayerSetup& s, const Plane& mask, std::int32_t x, std::int32_t y) {
    std::int64_t mt = s.maskTop, ml = s.maskLeft, mb = s.maskBottom, mr = s.maskRight;
    // A relative rectangle is measured from the layer's top left corner. With the layer at (10,
    // 10), top 1 and left 2 mean document row 11 and column 12.
    if (s.maskRelative) mt += s.top, mb += s.top, ml += s.left, mr += s.left;
    const std::int64_t dx = s.left + x, dy = s.top + y;
    std::uint8_t m = s.maskDefault;
    // The rectangle is half open. An empty or upside-down one contains no pixel, so the default
    // applies everywhere and the plane, which has no samples then, is not touched.
    if (dx >= ml && dx < mr && dy >= mt && dy < mb)
        m = static_cast<std::uint8_t>(mask.At(static_cast<std::int32_t>(dx - ml), static_cast<std::int32_t>(dy - mt)));
    // Inversion comes last and so covers the default too: a default of 30 counts as 225 outside
    // the rectangle. The enabled flag is not looked at here; callers decide that themselves.
    return s.maskInvert ? static_cast<std::uint8_t>(255 - m) : m;
}

struct MaskCase {
    std::string name;
    std::int32_t top, left, bottom, right;  // in document coordinates unless relative
    bool relative = false;
    std::uint8_t defaultColor = 0;
    bool invert = false;
    // Chooses whether the transparency channel comes first and the mask last, or the mask directly
    // before the transparency at the end.
    bool transparencyFirst = true;
};

TEST(PixelsReadImageTest, UserMaskRectanglesOverTheLayer) {
    // The layer covers rows 10..12 and columns 10..16.
    const std::vector<MaskCase> cases = {
        {"inside", 11, 12, 12, 15},
        {"relative", 1, 2, 2, 5, true},
        {"reaching over every side", 8, 5, 15, 20, false, 77},
        {"left of the layer, overlapping", 9, 4, 12, 12},
        {"right of the layer, overlapping", 11, 14, 20, 30, false, 200},
        {"wholly right", 10, 30, 13, 35, false, 128},
        {"wholly left", 10, 0, 13, 5, false, 255},
        {"wholly above", 2, 10, 6, 17, false, 90},
        {"wholly below", 20, 10, 25, 17, false, 90},
        {"no width", 10, 12, 13, 12, false, 60},
        {"upside down", 13, 10, 10, 17, false, 61},
        {"inverted", 11, 9, 13, 13, false, 30, true},
        {"mask before transparency", 11, 12, 14, 15, false, 0, false, false},
    };
    for (const MaskCase& c : cases)
        for (Coding coding : kEveryCoding) {
            SCOPED_TRACE(c.name + ", " + CodingName(coding));
            LayerSetup s;
            s.maskTop = c.top, s.maskLeft = c.left, s.maskBottom = c.bottom, s.maskRight = c.right;
            s.maskRelative = c.relative;
            s.maskDefault = c.defaultColor;
            s.maskInvert = c.invert;
            // An upside-down rectangle from 13 to 10 would have a height of -3. It is cut to 0, so
            // the mask channel is still listed but holds no samples.
            const std::int32_t mw = std::max(0, c.right - c.left), mh = std::max(0, c.bottom - c.top);
            const Plane mask = psdtest::FromFunction(mw, mh, 8, [](auto x, auto y) -> std::uint32_t { return 17 * x + 50 * y + 5; });
            const Plane transparency = PlaneOf(5);
            s.channels = {{0, PlaneOf(0), coding}, {1, PlaneOf(1), coding}, {2, PlaneOf(2), coding}};
            const LayerChannelPlan t{-1, transparency, coding}, m{-2, mask, coding};
            // In the first order the alpha is there before the mask is read; in the second the
            // mask arrives first. Both must give the same product.
            if (c.transparencyFirst) s.channels.insert(s.channels.begin(), t), s.channels.push_back(m);
            else s.channels.push_back(m), s.channels.push_back(t);
            s.hasMask = true;
            Harness h;
            SetLayer(h, s);
            UseDecodersFor(h, coding);
            Bytes rows;
            // Four components for five stored channels: the mask is folded into alpha and gets no
            // place of its own.
            ASSERT_EQ(h.Transfer(NativeFormat(1, W, H, 4), 1, &rows), kKroOk);
            // The model reads the transparency as V(5, x, y), matching PlaneOf(5) above, and
            // multiplies it with the same MulDiv255 that comes from the pixels headers, so the
            // expected rounding is that helper's.
            EXPECT_EQ(rows, ModelRows([&](auto x, auto y) {
                          return Bytes{V(0, x, y), V(1, x, y), V(2, x, y),
                                       MulDiv255(V(5, x, y), MaskAt(s, mask, x, y))};
                      }, W, H));
            EXPECT_EQ(h.Finish(), "");
        }
}

// A disabled mask leaves the transparency alone; a mask alone replaces alpha.
TEST(PixelsReadImageTest, DisabledMaskAndMaskAlone) {
    const Plane mask = psdtest::FromFunction(3, 2, 8, [](auto x, auto y) -> std::uint32_t { return 30 * x + 70 * y; });
    for (bool enabled : {false, true}) {
        LayerSetup s;
        // In layer coordinates the mask covers columns 1 to 3 and rows 1 and 2. Other pixels take
        // the default of 9, so a correct result needs both the samples and the default.
        s.maskTop = 11, s.maskLeft = 11, s.maskBottom = 13, s.maskRight = 14;
        s.maskEnabled = enabled;
        s.maskDefault = 9;
        s.channels = {{0, PlaneOf(0)}, {1, PlaneOf(1)}, {2, PlaneOf(2)}, {-2, mask}};
        Harness h;
        SetLayer(h, s);
        Bytes rows;
        // RGB with only a mask has no alpha of its own: chosen as RGBA.
        ASSERT_EQ(h.Transfer(NativeFormat(0, W, H, 3), 1, &rows), kKroOk);
        EXPECT_EQ(rows, ModelRows([&](auto x, auto y) {
                      // The braces around 255 keep both branches 8 bits wide. With a plain 255 the
                      // conditional would be an int, which the braced Bytes list rejects as
                      // narrowing.
                      return Bytes{V(0, x, y), V(1, x, y), V(2, x, y), enabled ? MaskAt(s, mask, x, y) : std::uint8_t{255}};
                  }, W, H));
        EXPECT_EQ(h.Finish(), "");
    }
}

// Like CompositeCase, but with the channel ids in file order, so a case can put transparency, mask
// or black at different places in the list.
struct LayerPlanCase {
    std::string name;
    std::uint32_t mode;
    int depth;
    std::vector<std::int16_t> ids;  // channel k holds PlaneOf(k) (the mask too: it covers the layer)
    std::int32_t nativeType;
    std::int16_t nativeComponents, nativeBits;
    std::int32_t chosen;
    // The index is the position in ids and not the id. With ids {-1, 0, 1, 2}, red is V(1, x, y)
    // and the transparency V(0, x, y).
    PixelModel expected;  // in terms of channel index k
};

std::vector<LayerPlanCase> LayerPlanCases() {
    // Channel k of the table holds PlaneOf(k).
    return {
        {"RGBA layer kept", kMode_RGB, 8, {-1, 0, 1, 2}, 1, 4, 8, 1,
         [](auto x, auto y) { return Bytes{V(1, x, y), V(2, x, y), V(3, x, y), V(0, x, y)}; }},
        {"RGB layer with transparency to RGB: alpha dropped", kMode_RGB, 8, {-1, 0, 1, 2}, 1, 4, 8, 0,
         [](auto x, auto y) { return Bytes{V(1, x, y), V(2, x, y), V(3, x, y)}; }},
        {"RGB layer id 3 never lands on alpha", kMode_RGB, 8, {0, 1, 2, 3, -1}, 1, 5, 8, 1,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(1, x, y), V(2, x, y), V(4, x, y)}; }},
        {"RGB layer id 3 without transparency: opaque", kMode_RGB, 8, {0, 1, 2, 3}, 1, 4, 8, 1,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(1, x, y), V(2, x, y), 255}; }},
        {"RGB layer with a mask and no alpha place: mask dropped", kMode_RGB, 8, {0, 1, 2, -2}, 0, 3, 8, 0,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(1, x, y), V(2, x, y)}; }},
        {"CMYK layer to RGBA: transparency as stored", kMode_CMYK, 8, {-1, 0, 1, 2, 3}, 4, 5, 8, 1,
         [](auto x, auto y) {
             // CmykToRgb cannot serve here: the transparency comes first, so black, id 3, is at
             // position 4.
             auto rgb = [&](int k) { return static_cast<std::uint8_t>(255 - std::min(255, Ink(k, x, y) + Ink(4, x, y))); };
             return Bytes{rgb(1), rgb(2), rgb(3), V(0, x, y)};
         }},
        {"CMYK layer kept: transparency as stored, last", kMode_CMYK, 8, {-1, 0, 1, 2, 3}, 4, 5, 8, 4,
         [](auto x, auto y) { return Bytes{Ink(1, x, y), Ink(2, x, y), Ink(3, x, y), Ink(4, x, y), V(0, x, y)}; }},
        {"CMYK layer with a mask but no transparency kept: mask dropped, K kept", kMode_CMYK, 8, {0, 1, 2, 3, -2}, 4,
         4, 8, 4, [](auto x, auto y) { return Bytes{Ink(0, x, y), Ink(1, x, y), Ink(2, x, y), Ink(3, x, y)}; }},
        {"CMYK layer id 4 dropped from RGBA", kMode_CMYK, 8, {0, 1, 2, 3, 4}, 4, 5, 8, 1,
         [](auto x, auto y) {
             auto rgb = [&](int k) { return static_cast<std::uint8_t>(255 - std::min(255, Ink(k, x, y) + Ink(3, x, y))); };
             return Bytes{rgb(0), rgb(1), rgb(2), 255};
         }},
        {"CMYK layer listing black first: folded into the inks all the same", kMode_CMYK, 8, {3, 0, 1, 2}, 4, 4, 8, 1,
         [](auto x, auto y) {
             // Black is at position 0 and is read before the inks it darkens, so its effect must
             // not depend on the inks being there already.
             auto rgb = [&](int k) { return static_cast<std::uint8_t>(255 - std::min(255, Ink(k, x, y) + Ink(0, x, y))); };
             return Bytes{rgb(1), rgb(2), rgb(3), 255};
         }},
        {"gray layer kept: gray and alpha", kMode_Grayscale, 8, {-1, 0}, 3, 2, 8, 3,
         [](auto x, auto y) { return Bytes{V(1, x, y), V(0, x, y)}; }},
        {"gray layer with mask kept: mask folded into alpha", kMode_Grayscale, 8, {-1, 0, -2}, 3, 3, 8, 3,
         [](auto x, auto y) { return Bytes{V(1, x, y), MulDiv255(V(0, x, y), V(2, x, y))}; }},
        {"gray layer as indexes", kMode_Grayscale, 8, {-1, 0, -2}, 3, 3, 8, 2,
         [](auto x, auto y) { return Bytes{V(1, x, y)}; }},
        {"gray layer to RGBA: mask multiplied", kMode_Grayscale, 8, {-1, 0, -2}, 3, 3, 8, 1,
         [](auto x, auto y) { return Bytes{V(1, x, y), V(1, x, y), V(1, x, y), MulDiv255(V(0, x, y), V(2, x, y))}; }},
        {"gray layer id 1 never lands on alpha", kMode_Grayscale, 8, {0, 1, -1}, 3, 3, 8, 1,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(0, x, y), V(0, x, y), V(2, x, y)}; }},
        {"16-bit RGBA layer kept: 16-bit alpha rule", kMode_RGB, 16, {-1, 0, 1, 2, -2}, 6, 4, 16, 6,
         [](auto x, auto y) {
             Bytes pixel;
             // Writes the low byte first, the machine order the kept 16-bit format is expected to
             // have.
             auto put = [&](std::uint32_t v) {
                 pixel.push_back(static_cast<std::uint8_t>(v));
                 pixel.push_back(static_cast<std::uint8_t>(v >> 8));
             };
             auto wide = [&](int k) { return Value(k, x, y) * 257u + 3; };
             // The mask plane is 16-bit as well, since the test makes every channel at the case's
             // depth. Alpha is therefore multiplied at full width, not by its high bytes.
             put(wide(1)), put(wide(2)), put(wide(3)), put(MulDiv65535(wide(0), wide(4)));
             return pixel;
         }},
        {"16-bit RGBA layer to RGBA", kMode_RGB, 16, {-1, 0, 1, 2}, 6, 4, 16, 1,
         [](auto x, auto y) { return Bytes{V(1, x, y), V(2, x, y), V(3, x, y), V(0, x, y)}; }},
        {"channels below -2 are passed by length", kMode_RGB, 8, {0, -3, 1, 2}, 0, 3, 8, 0,
         [](auto x, auto y) { return Bytes{V(0, x, y), V(2, x, y), V(3, x, y)}; }},
        {"a missing colour channel leaves zeros", kMode_RGB, 8, {0, 2}, 0, 3, 8, 0,
         [](auto x, auto y) { return Bytes{V(0, x, y), 0, V(1, x, y)}; }},
    };
}

TEST(PixelsReadImageTest, LayerChannelPlans) {
    std::uint8_t ramp[768];
    for (int k = 0; k < 256; ++k) ramp[3 * k] = ramp[3 * k + 1] = ramp[3 * k + 2] = static_cast<std::uint8_t>(k);
    for (const LayerPlanCase& c : LayerPlanCases())
        for (bool zip : {false, true}) {
            SCOPED_TRACE(c.name + (zip ? ", every coding" : ", raw and PackBits"));
            LayerSetup s;
            s.mode = c.mode;
            s.depth = c.depth;
            for (std::size_t k = 0; k < c.ids.size(); ++k)
                s.channels.push_back({c.ids[k], PlaneOf(static_cast<int>(k), c.depth), kEveryCoding[k % (zip ? 4 : 2)]});
            // A mask that covers the layer exactly, so its samples are PlaneOf(k).
            s.maskTop = s.top, s.maskLeft = s.left, s.maskBottom = s.bottom, s.maskRight = s.right;
            Harness h;
            SetLayer(h, s);
            // One call is enough for the mixed layer, since Zip and ZipPredicted set the same
            // flag.
            UseDecodersFor(h, zip ? Coding::Zip : Coding::Raw);
            if (c.mode == kMode_Grayscale) h.MakeColorTable(ramp);
            Bytes rows;
            ASSERT_EQ(h.Transfer(NativeFormat(c.nativeType, W, H, c.nativeComponents, c.nativeBits), c.chosen, &rows), kKroOk);
            EXPECT_EQ(rows, ModelRows(c.expected, W, H));
            EXPECT_EQ(h.Finish(), "");
        }
}

// A channel after a user mask that reaches below the layer is read from its
// own start, not from where the mask's reading stopped.
TEST(PixelsReadImageTest, ChannelsArePositionedByTheirLengths) {
    // The mask has 7 rows and the layer uses only the first 3, so 4 rows of coded data are left
    // over. Channel 1 comes right after them in the file and would be decoded from the mask's
    // remains if the reader did not move on by the recorded length.
    const Plane mask = psdtest::FromFunction(W, H + 4, 8, [](auto x, auto y) -> std::uint32_t { return 11 * x + y; });
    for (Coding coding : {Coding::PackBits, Coding::Zip, Coding::ZipPredicted}) {
        SCOPED_TRACE(CodingName(coding));
        LayerSetup s;
        s.maskTop = s.top, s.maskLeft = s.left, s.maskBottom = s.bottom + 4, s.maskRight = s.right;
        s.maskDefault = 255;
        s.channels = {{0, PlaneOf(0)}, {-2, mask, coding}, {1, PlaneOf(1)}, {2, PlaneOf(2)}};
        Harness h;
        SetLayer(h, s);
        UseDecodersFor(h, coding);
        Bytes rows;
        ASSERT_EQ(h.Transfer(NativeFormat(0, W, H, 3), 1, &rows), kKroOk);
        EXPECT_EQ(rows, ModelRows([&](auto x, auto y) {
                      // Mask and layer share their top left corner, so layer and mask coordinates
                      // are the same and the default of 255 does not show.
                      return Bytes{V(0, x, y), V(1, x, y), V(2, x, y), static_cast<std::uint8_t>(mask.At(x, y))};
                  }, W, H));
        EXPECT_EQ(h.Finish(), "");
    }
}

// The two hooks act at different times: change edits the setup before SetLayer writes it, after
// edits the harness once the record and bytes exist. A null hook is skipped.
struct RefusalCase {
    std::string name;
    std::function<void(LayerSetup&)> change;
    std::function<void(Harness&)> after;
    KroResult expected;
};

TEST(PixelsReadImageTest, Refusals) {
    const std::vector<RefusalCase> cases = {
        {"right below left", [](LayerSetup& s) { s.right = s.left - 1; }, nullptr, kKroErr_BadFormat},
        {"bottom above top", [](LayerSetup& s) { s.bottom = s.top - 1; }, nullptr, kKroErr_BadFormat},
        {"only a user mask", [](LayerSetup& s) { s.channels = {{-2, PlaneOf(0)}}; }, nullptr, kKroErr_BadFormat},
        {"ZIP compression code", nullptr,
         [](Harness& h) {
             // Rewrite the second channel's code to 2.
             Bytes bytes(4, 0xEE);
             const PS30Layer& layer = h.doc().layers[1];
             for (int k = 0; k < layer.channelCount; ++k) {
                 // Only the second channel gets another code; its body is still raw. The first
                 // channel is readable, so the refusal has to come in the middle of the transfer,
                 // and it depends on the ZIP flag not being turned on for this test.
                 Bytes data = psdtest::ChannelData(PlaneOf(k), Coding::Raw, k == 1 ? std::optional<std::uint16_t>(2) : std::nullopt);
                 bytes.insert(bytes.end(), data.begin(), data.end());
             }
             h.UseBytes(bytes);
         },
         kKroErr_BadFormat},
        {"data ends early", nullptr,
         [](Harness& h) {
             // This is 34 bytes: 4 of filler, a complete first channel of 2 + 21, then the second
             // channel's code and 5 of its 21 samples. The zeros read as the raw code, so the data
             // runs out within the samples.
             Bytes bytes(4 + 2 + W * H + 2 + 5, 0);
             h.UseBytes(bytes);
         },
         kKroErr_ReadFailed},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayerSetup s;
        s.channels = {{0, PlaneOf(0)}, {1, PlaneOf(1)}, {2, PlaneOf(2)}};
        if (c.change) c.change(s);
        Harness h;
        SetLayer(h, s);
        if (c.after) c.after(h);
        Bytes rows;
        // A negative size is cut to 0 in the format, while the layer record keeps the reversed
        // edges. The refusal in the first two cases thus has to come from the record.
        KroPixelFormat format = NativeFormat(0, std::max(0, s.right - s.left), std::max(0, s.bottom - s.top), 3);
        // EXPECT and not ASSERT, so that Finish still checks the cleanup after an unexpected
        // result.
        EXPECT_EQ(h.Transfer(format, 0, &rows), c.expected);
        EXPECT_EQ(h.Finish(), "");
    }
}

TEST(PixelsReadImageTest, EmptyImageAsksForNoHandle) {
    // No width and no height are tried separately, since either alone makes the image empty.
    for (auto [width, height] : {std::pair{0, 3}, {5, 0}}) {
        Harness h;
        LayerSetup s;
        s.right = s.left + width;
        s.bottom = s.top + height;
        s.channels = {{0, Plane{width, height, 8, {}}}, {1, Plane{width, height, 8, {}}}, {2, Plane{width, height, 8, {}}}};
        SetLayer(h, s);
        KroPixelFormat format = NativeFormat(0, width, height, 3);
        // ReadImage is called directly here, so the format has to be adjusted first. The row
        // collector below takes its rowBytes from the adjusted format.
        const StoreConversion conversion = AdjustFormat(h.doc(), 0, &format);
        HostHandle buffer(&h.env().handles());
        // Counted after the setup, so the comparison below covers only requests made by ReadImage
        // itself.
        const std::int64_t requests = h.env().handles().Requests();
        CollectedRows delivered(format.rowBytes);
        EXPECT_EQ(ReadImage(h.doc(), h.stream(), format, conversion, buffer, delivered, kSingleRows), kKroOk);
        EXPECT_EQ(buffer.Get(), nullptr);
        EXPECT_EQ(delivered.Rows(), 0);
        EXPECT_EQ(h.env().handles().Requests(), requests);
        EXPECT_EQ(h.Finish(), "");
    }
}

// Every handle request of a transfer refused in turn: the result is an
// allocation failure, the colour table is released, and nothing leaks.
TEST(PixelsReadImageTest, EveryRefusedRequestCleansUp) {
    std::uint8_t table[768] = {};
    // The loop has no upper limit. It ends at the first k beyond the number of requests a transfer
    // makes, so it keeps covering them all when that number changes.
    for (std::uint64_t k = 1;; ++k) {
        SCOPED_TRACE(k);
        Harness h;
        LayerSetup s;
        s.mode = kMode_Indexed;
        s.channels = {{-1, PlaneOf(0), Coding::PackBits}, {0, PlaneOf(1), Coding::PackBits}, {-2, PlaneOf(2), Coding::PackBits}};
        s.maskTop = s.top, s.maskLeft = s.left, s.maskBottom = s.bottom, s.maskRight = s.right;
        SetLayer(h, s);
        h.MakeColorTable(table);
        // Armed after the layer and the colour table are made, so the setup cannot be what gets
        // refused.
        h.env().handles().FailRequest(k);
        Bytes rows;
        const KroResult result = h.Transfer(NativeFormat(3, W, H, 2), 1, &rows);
        // Tells whether the transfer got as far as request k. If it did not, nothing was refused
        // and the transfer has to succeed.
        const bool refused = h.env().handles().FailedRequests() > 0;
        EXPECT_EQ(result, refused ? kKroErr_OutOfMemory : kKroOk);
        // For k = 1 the transfer fails at its pixel buffer, so the release of the colour table is
        // not required there. From the second request on it is.
        if (refused && k > 1) {
            EXPECT_EQ(h.doc().colorTable, nullptr);  // the pixel buffer's own request comes first
        }
        EXPECT_EQ(h.Finish(), "");
        // Comes after the checks, so the final round without a refusal is also tested for its
        // result and its cleanup.
        if (!refused) break;
    }
}

}  // namespace
