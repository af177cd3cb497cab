// The pixel rules of later documents through ReadImage: ZIP-coded rows that
// are short, not zlib, or longer than the stream; 32-bit floats as 16-bit
// samples; CMYK by multiplication; Lab as RGB; multichannel as gray, RGB or
// CMYK; the merged-transparency flag and un-matting; RGBA first for palette
// images with transparency.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "pixels/ColourKernels.h"
#include "pixels/LabKernels.h"
#include "pixels/SrgbQuantizer.h"
#include "tests/support/PsdBuilder.h"
#include "tests/support/SrgbFormula.h"
#include "tests/unit/PixelsHarness.h"

namespace {

using pixeltest::Bytes;
using pixeltest::Harness;
using pixeltest::NativeFormat;
using psdtest::Coding;
using psdtest::Plane;

// Deliberately unequal, so a swapped width and height would change the result. A plane of these
// tests is 20 bytes and an RGB24 delivery of three planes is 60.
constexpr std::int32_t W = 5, H = 4;

// The factors keep neighbouring channels, columns and rows apart, so a channel, pixel or row put
// in the wrong place shows in the comparison. With k up to 2 the largest value is 60 + 28 + 33 =
// 121, so nothing wraps in a byte.
Plane Samples(int k) {
    return psdtest::FromFunction(W, H, 8, [k](std::int32_t x, std::int32_t y) -> std::uint32_t { return 30 * k + 7 * x + 11 * y; });
}

// Code and body are joined without a check that they belong together. That lets a test pair a
// valid code with a damaged or empty body, or a valid body with an unknown code, which a proper
// channel writer would not produce.
Bytes CodedChannel(std::uint16_t code, const Bytes& body) {
    Bytes bytes;
    psdtest::PutUInt16(bytes, code);
    psdtest::PutBytes(bytes, body);
    return bytes;
}

// An 8-bit RGB layer of three channels with these bytes (code included) after
// a 2-byte gap; `lengthClaim` replaces the last channel's length.
void SetRgbLayer(Harness& h, const std::vector<Bytes>& channels, std::optional<std::uint32_t> lengthClaim = {}) {
    CPS30Document& d = h.doc();
    // Set here for the callers' convenience; a test that wants another dialect has to assign it
    // after this call, or it is overwritten.
    d.file.dialect = kPSDDialect;
    // The document is 50 by 50 while the layer below is 5 by 4, so a reader that took its row
    // length or row count from the header instead of the layer's rectangle would give wrong rows.
    d.file.header = PS30Header{3, 50, 50, 8, kMode_RGB};
    PS30Layer& layer = *h.MakeLayers(1);
    layer.top = 0, layer.left = 0, layer.bottom = H, layer.right = W;
    // Both counts are the same because these layers have no mask channel; a mask would count in
    // channelCount but not in colorChannelCount.
    layer.channelCount = static_cast<std::uint16_t>(channels.size());
    layer.colorChannelCount = static_cast<std::int16_t>(channels.size());
    // Two filler bytes stand before the channel data, and layerDataStart is 2 to match. A reader
    // that ignored that start would take 0xEEEE for the first compression code.
    Bytes bytes = {0xEE, 0xEE};
    d.file.layerDataStart = 2;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        layer.channelIds[k] = static_cast<std::int32_t>(k);
        // The length counts the two bytes of the compression code as well as the body. The lengths
        // also locate the following channels: with no offsets stored, channel k begins at
        // layerDataStart plus the lengths before it.
        layer.channelLengths[k] = static_cast<std::uint32_t>(channels[k].size());
        bytes.insert(bytes.end(), channels[k].begin(), channels[k].end());
    }
    // Only the last length can be replaced. A false length on an earlier channel would also move
    // the start of those after it, and the test would no longer be about one channel. An empty
    // vector of channels would index out of range here.
    if (lengthClaim) layer.channelLengths[channels.size() - 1] = *lengthClaim;
    d.currentLayer = 0;
    h.UseBytes(bytes);
}

// The chosen type 0 asks for no particular type; the callers expect the native RGB24 back, three
// bytes per pixel in rows of 15 bytes.
KroResult TransferRgb(Harness& h, Bytes* rows) { return h.Transfer(NativeFormat(kPixelType_RGB24, W, H, 3), 0, rows); }

struct ZipFailureCase {
    std::string name;
    Bytes lastChannel;  // the third channel's bytes
    // Left empty, the record keeps the true length of lastChannel; a value replaces it while the
    // bytes stay as they are.
    std::optional<std::uint32_t> lengthClaim;
    KroResult expected;
};

// Separates damage that matters from damage that does not: what counts is whether the stream
// yields the 20 bytes of rows. Faults behind the last row still succeed, too few rows give a read
// error, and a code outside the known ones gives a format error.
TEST(PixelsLaterDocumentsTest, ZipChannelsThatCannotBeRead) {
    const Bytes rows = psdtest::PlaneRows(Samples(2));
    const Bytes whole = psdtest::ZlibCompress(rows);
    // Compresses 19 of the 20 bytes, so the zlib stream itself is complete and correct. The
    // failure must therefore come from comparing the inflated amount with the rows needed, not
    // from an error of the inflater.
    const Bytes shortRows = psdtest::ZlibCompress(Bytes(rows.begin(), rows.end() - 1));
    Bytes noCheckValue = whole;
    // A zlib stream ends in a four-byte Adler-32 value. Cutting exactly these bytes leaves the
    // compressed rows whole, so a reader that stops once it has its rows never misses them.
    noCheckValue.resize(whole.size() - 4);
    Bytes badCheckValue = whole;
    // Inverting the bits of the last byte guarantees a mismatch whatever the checksum was. The
    // case expects success, so the reader must not insist on the inflater's final verdict once the
    // rows are out.
    badCheckValue.back() ^= 0xFF;
    Bytes truncated = whole;
    // Half of the compressed bytes, used with a claimed length of 0xFFFFFFF0. The claim reaches
    // far beyond the end of the stream, and adding 16 or more to it wraps a 32-bit sum to a small
    // number, so an end position computed that way would look valid.
    truncated.resize(whole.size() / 2);
    const std::vector<ZipFailureCase> cases = {
        {"the whole stream", CodedChannel(2, whole), {}, kKroOk},
        {"no check value after the rows", CodedChannel(2, noCheckValue), {}, kKroOk},
        {"a wrong check value", CodedChannel(2, badCheckValue), {}, kKroOk},
        {"garbage after the stream", CodedChannel(2, [&] { Bytes b = whole; b.insert(b.end(), 9, 0x55); return b; }()), {}, kKroOk},
        {"a row short", CodedChannel(2, shortRows), {}, kKroErr_ReadFailed},
        {"not a zlib stream", CodedChannel(2, Bytes(40, 0x77)), {}, kKroErr_ReadFailed},
        {"no bytes after the code", CodedChannel(3, {}), {}, kKroErr_ReadFailed},
        {"cut by its length", CodedChannel(2, whole), static_cast<std::uint32_t>(whole.size() / 2), kKroErr_ReadFailed},
        {"a length past the stream", CodedChannel(2, truncated), 0xFFFFFFF0u, kKroErr_ReadFailed},
        {"an unknown code", CodedChannel(4, whole), {}, kKroErr_BadFormat},
    };
    for (const ZipFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case keeps the leak check at the end tied to that case alone.
        Harness h;
        // The first two channels are good and use the two ZIP codings, plain and predicted. A
        // failing case thus fails in the third channel, when decoding of the others is already set
        // up, and a succeeding one shows that channels of one layer may differ in coding.
        SetRgbLayer(h, {psdtest::ChannelData(Samples(0), Coding::Zip), psdtest::ChannelData(Samples(1), Coding::ZipPredicted),
                        c.lastChannel},
                    c.lengthClaim);
        Bytes delivered;
        EXPECT_EQ(TransferRgb(h, &delivered), c.expected);
        if (c.expected == kKroOk) {
            // The successful cases share one expected result, the undamaged samples interleaved by
            // pixel, since their faults lie outside the row data. The first pixel is 0, 30, 60.
            Bytes expected;
            for (std::int32_t y = 0; y < H; ++y)
                for (std::int32_t x = 0; x < W; ++x)
                    for (int k = 0; k < 3; ++k) expected.push_back(static_cast<std::uint8_t>(Samples(k).At(x, y)));
            EXPECT_EQ(delivered, expected);
        }
        // Checked after failures too: whatever was allocated for inflating and for the rows has to
        // be released on the error paths, not just at the end of a complete transfer.
        EXPECT_EQ(h.Finish(), "");
    }
}

// The channel data are the same kind that the later dialect reads without error, so the dialect is
// the only cause of the refusal. The result is a format error, not a read error: the codes are
// rejected as unknown before their bodies matter.
TEST(PixelsLaterDocumentsTest, ZipIsUnknownToThePhotoshop30Dialect) {
    for (Coding coding : {Coding::Zip, Coding::ZipPredicted}) {
        Harness h;
        SetRgbLayer(h, {psdtest::ChannelData(Samples(0), coding), psdtest::ChannelData(Samples(1), coding),
                        psdtest::ChannelData(Samples(2), coding)});
        // Must come after SetRgbLayer, which sets the later dialect itself.
        h.doc().file.dialect = kPS30Dialect;
        Bytes delivered;
        EXPECT_EQ(TransferRgb(h, &delivered), kKroErr_BadFormat);
        EXPECT_EQ(h.Finish(), "");
    }
}

// A ZIP composite is one stream of every channel's rows: a stream that ends
// within the last channel fails the transfer.
TEST(PixelsLaterDocumentsTest, ZipCompositeShortInItsLastChannel) {
    std::vector<Plane> planes = {Samples(0), Samples(1), Samples(2)};
    Bytes all;
    for (const Plane& plane : planes) psdtest::PutBytes(all, psdtest::PlaneRows(plane));
    // Drops the last row of the third channel before compressing, leaving 55 of 60 bytes. The
    // stream is still a well-formed zlib stream, so just the count of inflated bytes can reveal
    // the loss.
    all.resize(all.size() - W);
    Harness h;
    CPS30Document& d = h.doc();
    d.file.dialect = kPSDDialect;
    d.file.header = PS30Header{3, H, W, 8, kMode_RGB};
    d.currentLayer = kCompositeImage;
    // A composite has one compression code for the whole image, unlike a layer, where each channel
    // begins with its own. That is why the three planes are joined first and compressed as one
    // body.
    h.UseBytes(CodedChannel(2, psdtest::ZlibCompress(all)));
    Bytes delivered;
    EXPECT_EQ(h.Transfer(NativeFormat(kPixelType_RGB24, W, H, 3), 0, &delivered), kKroErr_ReadFailed);
    EXPECT_EQ(h.Finish(), "");
}

// 32-bit floats: colour channels through the sRGB curve, the fourth channel
// linearly; NaN as 0, everything clamped to [0, 1].
TEST(PixelsLaterDocumentsTest, FloatSamplesBecomeSixteenBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Holds the ends of the range, values outside it, NaN, and 0.0031308, where the sRGB curve
    // passes from its linear part to the power part. 0.0001 lies well inside the linear part, and
    // 0.99999 tests rounding just below the maximum.
    const std::vector<float> edges = {0.0f, 0.0031308f, 0.5f, 1.0f, 1.5f, nan, -0.25f, 0.0001f, 0.2f, 0.99999f};
    const std::int32_t w = static_cast<std::int32_t>(edges.size());
    auto plane = [&](int k) {
        return psdtest::FloatPlane(w, 2, [&, k](std::int32_t x, std::int32_t y) {
            // Shifts the list by one place per channel and per row, so each of the ten values
            // passes through each of the four channels, the linear one included. Pixel (5, 0), for
            // example, holds NaN, -0.25, 0.0001 and 0.2, so a NaN in one channel must not disturb
            // its neighbours.
            return edges[static_cast<std::size_t>((x + k + y) % w)];
        });
    };
    const std::vector<Plane> planes = {plane(0), plane(1), plane(2), plane(3)};
    for (Coding coding : {Coding::Raw, Coding::PackBits, Coding::Zip, Coding::ZipPredicted})
        for (std::int32_t chosen : {kPixelType_RGB48, kPixelType_RGBA32}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(coding)) + ", type " + std::to_string(chosen));
            Harness h;
            CPS30Document& d = h.doc();
            d.file.dialect = kPSDDialect;
            d.file.header = PS30Header{4, 2, w, 32, kMode_RGB};
            d.currentLayer = kCompositeImage;
            h.UseBytes(psdtest::CompositeData(planes, coding));
            Bytes delivered;
            // The document has 32 bits per sample, but its native format is described as 16 bits
            // with four components: 80 bytes per row for the ten pixels. The floats are reduced
            // while reading and never delivered as floats.
            ASSERT_EQ(h.Transfer(NativeFormat(kPixelType_RGB48, w, 2, 4, 16), chosen, &delivered), kKroOk);
            Bytes expected;
            for (std::int32_t y = 0; y < 2; ++y)
                for (std::int32_t x = 0; x < w; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const double f = UnitInterval(planes[static_cast<std::size_t>(k)].FloatAt(x, y));
                        // The comparison uses the curve's formula directly, so an error in a
                        // faster quantizer of the reader cannot cancel out. The fourth channel is
                        // an opacity, not a light level, and gets no curve.
                        const std::uint32_t level = k < 3 ? SrgbLevelByFormula(f, 65535) : LinearLevel(f, 65535);
                        if (chosen == kPixelType_RGBA32) {
                            // The 8-bit result is the high byte of the 16-bit level, not a
                            // separate rounding to 255 steps. A colour of 0.5 gives about 48192 of
                            // 65535 on the curve, and 48192 >> 8 is 188.
                            expected.push_back(static_cast<std::uint8_t>(level >> 8));
                        } else {
                            // 16-bit components are delivered low byte first, although Photoshop
                            // files store samples with the high byte first.
                            expected.push_back(static_cast<std::uint8_t>(level));
                            expected.push_back(static_cast<std::uint8_t>(level >> 8));
                        }
                    }
            EXPECT_EQ(delivered, expected);
            EXPECT_EQ(h.Finish(), "");
        }
}

// Ink values that reach the corners of the product: none, full, and between.
std::uint16_t InkValue(int k, std::int32_t x, std::int32_t y, int bits) {
    static constexpr std::uint16_t kLevels[] = {0, 255, 1, 128, 127, 254, 200, 17};
    // A row of eight pixels meets all eight levels once, and the steps of 3 per row and 5 per
    // channel change which ink meets which black. At (0, 0) the first four channels are 0, 254, 1
    // and 17.
    const std::uint16_t v = kLevels[static_cast<std::size_t>((x + 3 * y + 5 * k) % 8)];
    // Multiplying by 257 spreads a byte over 16 bits, so 255 becomes 65535. Without the
    // subtraction at x == 1 the low byte would always equal the high one, and a reader that
    // swapped or dropped bytes could pass. There 255 becomes 65534, or 0xFFFE.
    return bits == 16 ? static_cast<std::uint16_t>(v * 257 - (x == 1 ? 1 : 0)) : v;
}

// Stored CMYK samples are inverted, with the maximum meaning no ink, so ink times black over the
// maximum is directly the light left over. The loops run this for both depths, with and without a
// fifth channel, as composite and as layer, because these take different ways to the same product.
TEST(PixelsLaterDocumentsTest, CmykToRgbMultipliesEachInkByTheBlack) {
    constexpr std::int32_t w = 8, h = 3;
    for (int bits : {8, 16})
        for (int channels : {4, 5})
            for (Coding coding : {Coding::Raw, Coding::Zip})
                for (bool layer : {false, true}) {
                    SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels" +
                                 (coding == Coding::Zip ? ", ZIP" : "") + (layer ? ", layer" : ""));
                    std::vector<Plane> planes;
                    for (int k = 0; k < channels; ++k)
                        planes.push_back(psdtest::FromFunction(w, h, bits, [k, bits](std::int32_t x, std::int32_t y) -> std::uint32_t {
                            return InkValue(k, x, y, bits);
                        }));
                    Harness harness;
                    CPS30Document& d = harness.doc();
                    d.file.dialect = kPSDDialect;
                    d.file.header = PS30Header{static_cast<std::int16_t>(channels), h, w, static_cast<std::int16_t>(bits), kMode_CMYK};
                    if (layer) {
                        // The fifth channel is the layer's transparency, listed first.
                        PS30Layer& record = *harness.MakeLayers(1);
                        // Top and left stay 0 from the zeroed block of MakeLayers, so setting
                        // these two makes the layer w by h.
                        record.bottom = h, record.right = w;
                        Bytes bytes;
                        // The channels are stored in an order other than that of the pixel's
                        // components, so the reader has to place them by their ids. Reading them
                        // by position would use the transparency as cyan and shift the inks by
                        // one.
                        const std::vector<int> order = channels == 5 ? std::vector<int>{4, 0, 1, 2, 3} : std::vector<int>{0, 1, 2, 3};
                        for (std::size_t i = 0; i < order.size(); ++i) {
                            const Bytes data = psdtest::ChannelData(planes[static_cast<std::size_t>(order[i])], coding);
                            // The id -1 marks transparency; the inks have ids 0 to 3. Lengths and
                            // data follow the stored order, so entry i of both arrays describes
                            // the i-th block of bytes.
                            record.channelIds[i] = order[i] == 4 ? -1 : order[i];
                            record.channelLengths[i] = static_cast<std::uint32_t>(data.size());
                            psdtest::PutBytes(bytes, data);
                        }
                        record.channelCount = static_cast<std::uint16_t>(order.size());
                        record.colorChannelCount = static_cast<std::int16_t>(order.size());
                        d.currentLayer = 0;
                        harness.UseBytes(bytes);
                    } else {
                        d.currentLayer = kCompositeImage;
                        harness.UseBytes(psdtest::CompositeData(planes, coding));
                    }
                    // Both types are transferred from the same harness without lending the bytes
                    // again. The second transfer finds the stream where the first left it and has
                    // to seek to the image's start itself.
                    for (std::int32_t chosen : {kPixelType_RGB24, kPixelType_RGBA32}) {
                        Bytes delivered;
                        // Unlike RGB, CMYK is described with 8 bits per component even for a
                        // 16-bit document, which is why NativeFormat keeps its default depth here
                        // and the expected values below are high bytes.
                        ASSERT_EQ(harness.Transfer(NativeFormat(kPixelType_CMYK, w, h, static_cast<std::int16_t>(channels)), chosen, &delivered), kKroOk);
                        const std::uint32_t n = bits == 16 ? 65535 : 255;
                        Bytes expected;
                        for (std::int32_t y = 0; y < h; ++y)
                            for (std::int32_t x = 0; x < w; ++x) {
                                // Held in 32 bits on purpose: two uint16_t operands would be
                                // promoted to signed int, and 65535 × 65535 would overflow it.
                                const std::uint32_t black = InkValue(3, x, y, bits);
                                for (int k = 0; k < 3; ++k) {
                                    // Adding n / 2 rounds to nearest. At (0, 0) with 8 bits,
                                    // magenta 254 and black 17 give (4318 + 127) / 255 = 17, where
                                    // plain division gives 16. At 16 bits the largest sum is
                                    // 4294836225 + 32767, which still fits 32 bits unsigned. The
                                    // high byte is taken after the product, so the low bytes of
                                    // both factors count.
                                    const std::uint32_t level = (InkValue(k, x, y, bits) * black + n / 2) / n;
                                    expected.push_back(static_cast<std::uint8_t>(bits == 16 ? level >> 8 : level));
                                }
                                if (chosen == kPixelType_RGBA32) {
                                    // Without a fifth channel the pixel is opaque, 255 after the
                                    // shift as well. With one, its value is passed as stored:
                                    // mergedTransparency is not set here, so no colour is
                                    // un-matted.
                                    const std::uint32_t alpha = channels == 5 ? InkValue(4, x, y, bits) : n;
                                    expected.push_back(static_cast<std::uint8_t>(bits == 16 ? alpha >> 8 : alpha));
                                }
                            }
                        EXPECT_EQ(delivered, expected) << "type " << chosen;
                    }
                    EXPECT_EQ(harness.Finish(), "");
                }
}

// The expected RGB level of a Lab sample by the formulas, at maximum m.
std::uint32_t LabLevel(std::uint32_t l, std::uint32_t a, std::uint32_t b, int c, std::uint32_t m) {
    // At 8 bits a and b are whole units around 128; at 16 bits they are 1/256 units around 32768.
    // A byte of 255 and its 16-bit form 65280 both give 127. The double operands matter, since a
    // and b are unsigned and fall below the centre for negative values.
    const double half = m == 255 ? 128.0 : 32768.0, scale = m == 255 ? 1.0 : 256.0;
    const std::array<double, 3> linear = LinearRgbFromLab(100.0 * l / m, (a - half) / scale, (b - half) / scale);
    // c picks red, green or blue from the linear triple. Out-of-gamut colours can leave [0, 1] at
    // this point, so the limits have to be applied on the way to a level.
    return SrgbLevelByFormula(linear[static_cast<std::size_t>(c)], m);
}

TEST(PixelsLaterDocumentsTest, LabIsDeliveredAsRgb) {
    constexpr std::int32_t w = 6, h = 2;
    struct Sample {
        std::uint32_t l, a, b;
    };
    // White, black, neutral gray, saturated corners, and a pixel out of gamut.
    const std::vector<Sample> eight = {{255, 128, 128}, {0, 128, 128}, {128, 128, 128}, {200, 255, 0}, {60, 0, 255}, {255, 0, 0}};
    for (int bits : {8, 16})
        for (std::int32_t chosen : {kPixelType_RGB24, kPixelType_RGBA32, kPixelType_RGB48}) {
            // An 8-bit Lab document has no 16-bit result to offer, so this pair is not a case.
            if (bits == 8 && chosen == kPixelType_RGB48) continue;
            SCOPED_TRACE(std::to_string(bits) + " bits, type " + std::to_string(chosen));
            const std::uint32_t m = bits == 16 ? 65535 : 255;
            auto value = [&](int k, std::int32_t x, std::int32_t y) -> std::uint32_t {
                if (k == 3) return static_cast<std::uint32_t>(40 * x + 100 * y);  // a fourth channel, as an RGB document's
                const Sample& s = eight[static_cast<std::size_t>((x + y) % w)];
                // The second row of the 16-bit planes uses values one lower, which makes the low
                // bytes count. The condition v > 0 there keeps a zero from wrapping to a huge
                // unsigned number.
                const std::uint32_t v = k == 0 ? s.l : k == 1 ? s.a : s.b;
                if (bits == 8) return v;
                // 16-bit: lightness over the whole range, a and b about 32768.
                return (k == 0 ? v * 257 : v * 256) - (y == 1 && v > 0 ? 1 : 0);
            };
            std::vector<Plane> planes;
            for (int k = 0; k < 4; ++k)
                planes.push_back(psdtest::FromFunction(w, h, bits, [&, k](std::int32_t x, std::int32_t y) { return value(k, x, y); }));
            Harness harness;
            CPS30Document& d = harness.doc();
            d.file.dialect = kPSDDialect;
            d.file.header = PS30Header{4, h, w, static_cast<std::int16_t>(bits), kMode_Lab};
            d.currentLayer = kCompositeImage;
            harness.UseBytes(psdtest::CompositeData(planes, Coding::Raw));
            // The native format already names an RGB type although the header says Lab, because
            // Lab is never described to the host as such. Four components are kept, so the extra
            // channel travels with the colours.
            const KroPixelFormat native = bits == 16 ? NativeFormat(kPixelType_RGB48, w, h, 4, 16)
                                                     : NativeFormat(kPixelType_RGBA32, w, h, 4);
            Bytes delivered;
            ASSERT_EQ(harness.Transfer(native, chosen, &delivered), kKroOk);
            Bytes expected;
            for (std::int32_t y = 0; y < h; ++y)
                for (std::int32_t x = 0; x < w; ++x) {
                    std::vector<std::uint32_t> pixel;
                    // Each output component depends on the three Lab planes of the pixel together,
                    // so unlike the RGB case a channel cannot be converted alone; a reader needs
                    // the three rows at once.
                    for (int c = 0; c < 3; ++c) pixel.push_back(LabLevel(value(0, x, y), value(1, x, y), value(2, x, y), c, m));
                    // The fourth channel bypasses the Lab conversion and keeps its stored value.
                    // RGB24 has no room for it and drops it.
                    if (chosen != kPixelType_RGB24) pixel.push_back(value(3, x, y));
                    for (std::uint32_t level : pixel) {
                        if (chosen == kPixelType_RGB48) {
                            expected.push_back(static_cast<std::uint8_t>(level));
                            expected.push_back(static_cast<std::uint8_t>(level >> 8));
                        } else {
                            expected.push_back(static_cast<std::uint8_t>(bits == 16 ? level >> 8 : level));
                        }
                    }
                }
            EXPECT_EQ(delivered, expected);
            // White stays white and black black (the first row holds the neutral ones).
            EXPECT_EQ(delivered[0], 255);
            // The second pixel of the first row is black. It starts one pixel in: 3 bytes for
            // RGB24, 4 for RGBA32, and 8 for RGB48, which has four components of two bytes here.
            EXPECT_EQ(delivered[chosen == kPixelType_RGB24 ? 3 : chosen == kPixelType_RGBA32 ? 4 : 8], 0);
            EXPECT_EQ(harness.Finish(), "");
        }
}

TEST(PixelsLaterDocumentsTest, LabIsOfferedAsRgbOnlyByTheLaterDialect) {
    for (bool later : {false, true}) {
        Harness harness;
        CPS30Document& d = harness.doc();
        // The first round keeps the dialect a new document starts with, which must refuse the
        // mode. The second differs in nothing but the dialect.
        if (later) d.file.dialect = kPSDDialect;
        d.file.header = PS30Header{3, 2, 2, 16, kMode_Lab};
        KroPixelFormat format{};
        KroPixelTypeCount count = 0;
        KroPixelTypeList list{};
        const KroResult result = ChooseFormat(d, kCompositeImage, 3, 2, 2, &format, &count, &list);
        if (!later) {
            EXPECT_EQ(result, kKroErr_BadFormat);
            continue;
        }
        ASSERT_EQ(result, kKroOk);
        EXPECT_EQ(format.pixelType, kPixelType_RGB48);
        // A fatal check, since the entries read next are meaningful only if the list has them.
        // RGBA32 is absent because the document has just three channels.
        ASSERT_EQ(count, 2);
        EXPECT_EQ(list.pixelTypes[0], kPixelType_RGB48);
        EXPECT_EQ(list.pixelTypes[1], kPixelType_RGB24);
    }
}

struct MultichannelCase {
    int channels;
    // The list for 8-bit documents. At 16 bits, two and three channels have one more entry in
    // front, which the test removes before comparing.
    std::vector<std::int32_t> offered;
    std::int32_t chosen;
};

// The number of channels decides the reading: one is gray, two or three are RGB, and four or more
// are CMYK. The expected pixels follow the same split, and the cases of six channels show that
// those after the fourth are ignored.
TEST(PixelsLaterDocumentsTest, MultichannelAsGrayRgbOrCmyk) {
    constexpr std::int32_t w = 5, h = 2;
    const std::vector<MultichannelCase> cases = {
        {1, {kPixelType_Indexed8, kPixelType_RGB24}, kPixelType_Indexed8},
        {1, {kPixelType_Indexed8, kPixelType_RGB24}, kPixelType_RGB24},
        {2, {kPixelType_RGB24}, kPixelType_RGB24},
        {3, {kPixelType_RGB24}, kPixelType_RGB24},
        {4, {kPixelType_CMYK, kPixelType_RGB24}, kPixelType_RGB24},
        {6, {kPixelType_CMYK, kPixelType_RGB24}, kPixelType_RGB24},
        {6, {kPixelType_CMYK, kPixelType_RGB24}, kPixelType_CMYK},
    };
    for (const MultichannelCase& c : cases)
        for (int bits : {8, 16}) {
            SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(bits) + " bits, type " + std::to_string(c.chosen));
            std::vector<Plane> planes;
            for (int k = 0; k < c.channels; ++k)
                planes.push_back(psdtest::FromFunction(w, h, bits, [k, bits](std::int32_t x, std::int32_t y) -> std::uint32_t {
                    return InkValue(k, x, y, bits);
                }));
            Harness harness;
            CPS30Document& d = harness.doc();
            d.file.dialect = kPSDDialect;
            d.file.header = PS30Header{static_cast<std::int16_t>(c.channels), h, w, static_cast<std::int16_t>(bits), kMode_Multichannel};
            KroPixelFormat format{};
            KroPixelTypeCount count = 0;
            KroPixelTypeList list{};
            // The format chosen here is passed on to Transfer, so this test joins the choice and
            // the reading, where most others supply a native format by hand.
            ASSERT_EQ(ChooseFormat(d, kCompositeImage, static_cast<std::int16_t>(c.channels), w, h, &format, &count, &list), kKroOk);
            std::vector<std::int32_t> offered(list.pixelTypes, list.pixelTypes + count);
            if (bits == 16 && c.channels == 2) offered.erase(offered.begin());  // RGB48 first at 16 bits
            if (bits == 16 && c.channels == 3) offered.erase(offered.begin());
            EXPECT_EQ(offered, c.offered);
            // (one plate: the format choice put its gray ramp in place of a colour table)
            harness.UseBytes(psdtest::CompositeData(planes, Coding::Raw));
            Bytes delivered;
            ASSERT_EQ(harness.Transfer(format, c.chosen, &delivered), kKroOk);
            const std::uint32_t n = bits == 16 ? 65535 : 255;
            auto high = [bits](std::uint32_t v) { return static_cast<std::uint8_t>(bits == 16 ? v >> 8 : v); };
            Bytes expected;
            for (std::int32_t y = 0; y < h; ++y)
                for (std::int32_t x = 0; x < w; ++x) {
                    auto v = [&](int k) -> std::uint32_t { return InkValue(k, x, y, bits); };
                    if (c.channels == 1) {
                        // The gray ramp maps an index to the same level in red, green and blue, so
                        // RGB24 repeats the byte three times and Indexed8 delivers it once.
                        expected.insert(expected.end(), c.chosen == kPixelType_RGB24 ? 3 : 1, high(v(0)));
                    } else if (c.channels < 4) {
                        // With two channels there is no third plate, and blue is filled with 255,
                        // the value for no ink. A zero would tint the image as if that plate were
                        // full.
                        for (int k = 0; k < 3; ++k) expected.push_back(k < c.channels ? high(v(k)) : 255);
                    } else if (c.chosen == kPixelType_CMYK) {
                        // The delivered CMYK counts ink upwards, while the stored samples count it
                        // downwards, so a stored 255 becomes 0 and a stored 0 becomes 255.
                        // Inverting after the shift gives the same byte as inverting the 16-bit
                        // value first.
                        for (int k = 0; k < 4; ++k) expected.push_back(static_cast<std::uint8_t>(255 - high(v(k))));
                    } else {
                        for (int k = 0; k < 3; ++k) expected.push_back(high((v(k) * v(3) + n / 2) / n));
                    }
                }
            EXPECT_EQ(delivered, expected);
            EXPECT_EQ(harness.Finish(), "");
        }
}

TEST(PixelsLaterDocumentsTest, MultichannelLayersAreNotOffered) {
    Harness harness;
    CPS30Document& d = harness.doc();
    d.file.dialect = kPSDDialect;
    d.file.header = PS30Header{3, 4, 4, 8, kMode_Multichannel};
    PS30Layer& layer = *harness.MakeLayers(1);
    // The layer is complete, with a rectangle and three colour channels, so its refusal is due to
    // the mode and not to a missing part. The last check then accepts the composite of the same
    // document.
    layer.bottom = 2, layer.right = 2, layer.channelCount = 3, layer.colorChannelCount = 3;
    layer.channelIds[0] = 0, layer.channelIds[1] = 1, layer.channelIds[2] = 2;
    KroPixelFormat format{};
    KroPixelTypeCount count = 0;
    KroPixelTypeList list{};
    EXPECT_EQ(ChooseFormat(d, 0, 3, 2, 2, &format, &count, &list), kKroErr_BadFormat);
    EXPECT_EQ(ChooseFormat(d, kCompositeImage, 3, 4, 4, &format, &count, &list), kKroOk);
}

struct OfferCase {
    std::string name;
    std::uint32_t mode;
    // The channel count is the header's. For a layer the count passed to the choice comes from its
    // ids instead.
    int depth, channels;
    bool marked;                   // the file marks merged transparency
    std::vector<std::int16_t> ids;  // a layer's channel ids; empty: the composite
    // -1 stands for no transparent index; 0 cannot, being a valid palette entry.
    std::int32_t transparentIndex;
    std::int32_t nativeType;
    // Counts the components that are read natively, so an unmarked fourth RGB channel gives 3 even
    // though RGBA32 is offered as a second choice.
    std::int16_t nativeComponents;
    std::vector<std::int32_t> offered;
};

// Transparency that the file declares moves the alpha type to the front; an extra channel without
// a mark leaves it behind the opaque types, or out of the list. The native type need not be
// offered: IndexedAlpha appears as a native type below but in none of the lists. The order of the
// list is part of what is checked.
TEST(PixelsLaterDocumentsTest, CandidatesFollowTheMarksOfTransparency) {
    const std::vector<OfferCase> cases = {
        {"8-bit RGB, unmarked", kMode_RGB, 8, 4, false, {}, -1, kPixelType_RGB24, 3, {kPixelType_RGB24, kPixelType_RGBA32}},
        {"8-bit RGB, marked", kMode_RGB, 8, 4, true, {}, -1, kPixelType_RGBA32, 4, {kPixelType_RGBA32, kPixelType_RGB24}},
        {"8-bit RGB of three", kMode_RGB, 8, 3, false, {}, -1, kPixelType_RGB24, 3, {kPixelType_RGB24}},
        {"16-bit RGB, unmarked", kMode_RGB, 16, 4, false, {}, -1, kPixelType_RGB48, 3,
         {kPixelType_RGB48, kPixelType_RGB24, kPixelType_RGBA32}},
        {"16-bit RGB, marked", kMode_RGB, 16, 4, true, {}, -1, kPixelType_RGB48, 4,
         {kPixelType_RGB48, kPixelType_RGBA32, kPixelType_RGB24}},
        {"CMYK, unmarked", kMode_CMYK, 8, 5, false, {}, -1, kPixelType_CMYK, 4, {kPixelType_CMYK, kPixelType_RGB24, kPixelType_RGBA32}},
        {"CMYK, marked", kMode_CMYK, 8, 5, true, {}, -1, kPixelType_CMYK, 5, {kPixelType_CMYK, kPixelType_RGBA32, kPixelType_RGB24}},
        {"gray, unmarked", kMode_Grayscale, 8, 2, false, {}, -1, kPixelType_Indexed8, 1, {kPixelType_Indexed8, kPixelType_RGB24}},
        {"gray, marked", kMode_Grayscale, 8, 2, true, {}, -1, kPixelType_IndexedAlpha, 2,
         {kPixelType_RGBA32, kPixelType_Indexed8, kPixelType_RGB24}},
        {"duotone, marked", kMode_Duotone, 8, 2, true, {}, -1, kPixelType_IndexedAlpha, 2, {kPixelType_Indexed8, kPixelType_RGB24}},
        {"indexed, transparent index", kMode_Indexed, 8, 1, false, {}, 7, kPixelType_Indexed8, 1,
         {kPixelType_RGBA32, kPixelType_Indexed8, kPixelType_RGB24}},
        {"indexed, none", kMode_Indexed, 8, 1, false, {}, -1, kPixelType_Indexed8, 1, {kPixelType_Indexed8, kPixelType_RGB24}},
        {"gray layer with transparency", kMode_Grayscale, 8, 1, false, {-1, 0}, -1, kPixelType_IndexedAlpha, 2,
         {kPixelType_RGBA32, kPixelType_Indexed8, kPixelType_RGB24}},
        {"gray layer with a mask only", kMode_Grayscale, 8, 1, false, {0, -2}, -1, kPixelType_IndexedAlpha, 1,
         {kPixelType_RGBA32, kPixelType_Indexed8, kPixelType_RGB24}},
        {"gray layer without either", kMode_Grayscale, 8, 1, false, {0}, -1, kPixelType_Indexed8, 1,
         {kPixelType_Indexed8, kPixelType_RGB24}},
        {"duotone layer with transparency", kMode_Duotone, 16, 1, false, {-1, 0}, -1, kPixelType_IndexedAlpha, 2,
         {kPixelType_RGBA32, kPixelType_Indexed8, kPixelType_RGB24}},
        {"indexed layer with transparency", kMode_Indexed, 8, 1, false, {-1, 0}, -1, kPixelType_IndexedAlpha, 2,
         {kPixelType_RGBA32, kPixelType_Indexed8, kPixelType_RGB24}},
        {"RGB layer with transparency keeps its order", kMode_RGB, 8, 3, false, {-1, 0, 1, 2}, -1, kPixelType_RGBA32, 4,
         {kPixelType_RGBA32, kPixelType_RGB24}},
    };
    // All black, because the choice of formats does not depend on the colours; indexed documents
    // just need to have a table.
    std::uint8_t table[768] = {};
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        CPS30Document& d = harness.doc();
        d.file.dialect = kPSDDialect;
        d.file.header = PS30Header{static_cast<std::int16_t>(c.channels), 4, 4, static_cast<std::int16_t>(c.depth), c.mode};
        d.file.mergedTransparency = c.marked;
        d.file.transparentIndex = c.transparentIndex;
        if (c.mode == kMode_Indexed) harness.MakeColorTable(table);
        std::int32_t image = kCompositeImage;
        std::int16_t channels = static_cast<std::int16_t>(c.channels);
        if (!c.ids.empty()) {
            PS30Layer& layer = *harness.MakeLayers(1);
            layer.bottom = 4, layer.right = 4;
            layer.channelCount = static_cast<std::uint16_t>(c.ids.size());
            for (std::size_t k = 0; k < c.ids.size(); ++k) {
                layer.channelIds[k] = c.ids[k];
                // A user mask (id -2) sets the flag and stays out of colorChannelCount, while
                // transparency (id -1) is counted. The ids {-1, 0} therefore give 2 channels with
                // 2 counted, and {0, -2} give 2 with 1 counted, which is the native component
                // count expected for these layers.
                if (c.ids[k] == -2) layer.hasUserMask = 1;
                else ++layer.colorChannelCount;
            }
            image = 0;
            channels = layer.colorChannelCount;
        }
        KroPixelFormat format{};
        KroPixelTypeCount count = 0;
        KroPixelTypeList list{};
        ASSERT_EQ(ChooseFormat(d, image, channels, 4, 4, &format, &count, &list), kKroOk);
        EXPECT_EQ(format.pixelType, c.nativeType);
        EXPECT_EQ(format.componentsPerPixel, c.nativeComponents);
        EXPECT_EQ(std::vector<std::int32_t>(list.pixelTypes, list.pixelTypes + count), c.offered);
        EXPECT_EQ(harness.Finish(), "");
    }
}

// Colour and alpha pairs at the edges of un-matting: no alpha, full alpha, a
// colour darker than the matte allows, halves that round.
constexpr std::uint8_t kColours[] = {200, 10, 255, 128, 0, 77, 254, 1};
// Paired with kColours by position, so the two arrays must keep the same length, which is also the
// width of the test image. The first pair is colour 200 at alpha 0, where a division by the alpha
// has to be avoided.
constexpr std::uint8_t kAlphas[] = {0, 255, 100, 128, 1, 200, 255, 2};

// Un-matting applies only if the file marks the transparency and the delivered type carries it.
// The cases vary these two conditions, then the depth and the colour model, to fix the order of
// the steps: un-matte at full depth, then multiply or invert, and reduce to bytes last.
TEST(PixelsLaterDocumentsTest, MarkedTransparencyUnmattesFromWhite) {
    constexpr std::int32_t w = 8, h = 1;
    struct Case {
        std::string name;
        std::uint32_t mode;
        int depth, channels;
        bool marked;
        std::int32_t chosen;
        KroPixelFormat native;
    };
    const std::vector<Case> cases = {
        {"8-bit RGBA", kMode_RGB, 8, 4, true, kPixelType_RGBA32, NativeFormat(kPixelType_RGBA32, w, h, 4)},
        {"8-bit RGBA, unmarked: as stored", kMode_RGB, 8, 4, false, kPixelType_RGBA32, NativeFormat(kPixelType_RGB24, w, h, 3)},
        {"8-bit RGB: no transparency delivered", kMode_RGB, 8, 4, true, kPixelType_RGB24, NativeFormat(kPixelType_RGBA32, w, h, 4)},
        {"16-bit RGB48", kMode_RGB, 16, 4, true, kPixelType_RGB48, NativeFormat(kPixelType_RGB48, w, h, 4, 16)},
        {"16-bit to RGBA: un-matted before the high byte", kMode_RGB, 16, 4, true, kPixelType_RGBA32,
         NativeFormat(kPixelType_RGB48, w, h, 4, 16)},
        {"CMYK kept: inks un-matted as stored", kMode_CMYK, 8, 5, true, kPixelType_CMYK, NativeFormat(kPixelType_CMYK, w, h, 5)},
        {"CMYK to RGBA: inks un-matted, then multiplied", kMode_CMYK, 8, 5, true, kPixelType_RGBA32,
         NativeFormat(kPixelType_CMYK, w, h, 5)},
        {"16-bit CMYK to RGBA", kMode_CMYK, 16, 5, true, kPixelType_RGBA32, NativeFormat(kPixelType_CMYK, w, h, 5)},
        {"gray to RGBA", kMode_Grayscale, 8, 2, true, kPixelType_RGBA32, NativeFormat(kPixelType_IndexedAlpha, w, h, 2)},
        {"16-bit gray to RGBA: un-matted before the high byte", kMode_Grayscale, 16, 2, true, kPixelType_RGBA32,
         NativeFormat(kPixelType_IndexedAlpha, w, h, 2)},
    };
    std::uint8_t ramp[768];
    // An identity ramp: gray level k has the colour k, k, k. The expected values can then use the
    // sample itself without a lookup.
    for (int k = 0; k < 256; ++k) ramp[3 * k] = ramp[3 * k + 1] = ramp[3 * k + 2] = static_cast<std::uint8_t>(k);
    for (const Case& c : cases)
        for (Coding coding : {Coding::Raw, Coding::Zip}) {
            SCOPED_TRACE(c.name + (coding == Coding::Zip ? ", ZIP" : ""));
            const bool wide = c.depth == 16;
            // The maximum of the sample, which the un-matting and the CMYK product divide by. At
            // 16 bits the stored form of 200 is 51399, or 0xC8C7, and that of 255 is 65534, so
            // even the highest alpha of these cases is just short of full.
            const std::uint32_t m = wide ? 65535 : 255;
            // 16-bit samples: the byte doubled, less one, so the low byte matters.
            auto stored = [&](std::uint8_t v) -> std::uint32_t { return wide ? v * 257u - (v > 1 ? 1 : 0) : v; };
            std::vector<Plane> planes;
            for (int k = 0; k < c.channels; ++k)
                planes.push_back(psdtest::FromFunction(w, h, c.depth, [&, k](std::int32_t x, std::int32_t) -> std::uint32_t {
                    const auto i = static_cast<std::size_t>(x);
                    // The transparency is the last plane of the composite, after the colours,
                    // whatever the mode: index 1 for gray, 3 for RGB, 4 for CMYK.
                    if (k == c.channels - 1) return stored(kAlphas[i]);
                    // The colour planes differ by 3 per channel so that swapped channels show. The
                    // cast wraps small values: colour 0 in the second plane is 253. The expected
                    // values repeat the same expression and so wrap alike.
                    return stored(static_cast<std::uint8_t>(kColours[i] - 3 * k));
                }));
            Harness harness;
            CPS30Document& d = harness.doc();
            d.file.dialect = kPSDDialect;
            d.file.header = PS30Header{static_cast<std::int16_t>(c.channels), h, w, static_cast<std::int16_t>(c.depth), c.mode};
            d.file.mergedTransparency = c.marked;
            if (c.mode == kMode_Grayscale) harness.MakeColorTable(ramp);
            harness.UseBytes(psdtest::CompositeData(planes, coding));
            Bytes delivered;
            ASSERT_EQ(harness.Transfer(c.native, c.chosen, &delivered), kKroOk);
            Bytes expected;
            for (std::int32_t x = 0; x < w; ++x) {
                const auto i = static_cast<std::size_t>(x);
                const std::uint32_t alpha = stored(kAlphas[i]);
                // RGB24 has nowhere to put the alpha. Its colours stay matted on white, as stored,
                // which is how the image looks without transparency.
                const bool carries = c.chosen != kPixelType_RGB24;
                auto unmatted = [&](int k) {
                    const std::uint32_t sample = stored(static_cast<std::uint8_t>(kColours[i] - 3 * k));
                    return carries && c.marked ? UnmatteLevel(sample, alpha, m) : sample;
                };
                if (c.mode == kMode_CMYK && c.chosen == kPixelType_RGBA32) {
                    for (int k = 0; k < 3; ++k) {
                        // The black is un-matted like the other inks before it multiplies them.
                        // Multiplying first and un-matting the product would give different levels
                        // at partial alpha, since neither step is a plain scaling of the other.
                        const std::uint32_t level = (unmatted(k) * unmatted(3) + m / 2) / m;
                        expected.push_back(static_cast<std::uint8_t>(wide ? level >> 8 : level));
                    }
                    expected.push_back(static_cast<std::uint8_t>(wide ? alpha >> 8 : alpha));
                    continue;
                }
                const int colours = c.mode == kMode_CMYK ? 4 : 3;
                for (int k = 0; k < colours; ++k) {
                    const int plane = c.mode == kMode_Grayscale ? 0 : k;  // gray: one level as R, G and B
                    const std::uint32_t sample = stored(static_cast<std::uint8_t>(kColours[i] - 3 * plane));
                    std::uint32_t level = carries && c.marked ? UnmatteLevel(sample, alpha, m) : sample;
                    // The inversion comes after un-matting, because white is the maximum in the
                    // stored form and 0 as an ink amount. Un-matting the inverted values from
                    // white would work from the wrong end of the scale.
                    if (c.mode == kMode_CMYK) level = m - level;  // delivered as ink amounts
                    if (c.chosen == kPixelType_RGB48) {
                        expected.push_back(static_cast<std::uint8_t>(level));
                        expected.push_back(static_cast<std::uint8_t>(level >> 8));
                    } else {
                        expected.push_back(static_cast<std::uint8_t>(wide ? level >> 8 : level));
                    }
                }
                if (!carries) continue;
                if (c.chosen == kPixelType_RGB48) {
                    expected.push_back(static_cast<std::uint8_t>(alpha));
                    expected.push_back(static_cast<std::uint8_t>(alpha >> 8));
                } else {
                    // The alpha keeps its stored value in each type, CMYK included: it is neither
                    // un-matted nor inverted with the inks.
                    expected.push_back(static_cast<std::uint8_t>(wide ? alpha >> 8 : alpha));
                }
            }
            EXPECT_EQ(delivered, expected);
            EXPECT_EQ(harness.Finish(), "");
        }
}

TEST(PixelsLaterDocumentsTest, TransparentIndexIsTheAlphaOfRgba) {
    constexpr std::int32_t w = 6, h = 2;
    const std::array<psdtest::Rgb, 256> palette = psdtest::TestPalette();
    std::uint8_t table[768];
    for (int k = 0; k < 256; ++k) table[3 * k] = palette[k].red, table[3 * k + 1] = palette[k].green, table[3 * k + 2] = palette[k].blue;
    // Scatters the transparent index among opaque ones, in different columns of the two rows. The
    // other values stay at 51 or below, so 220 occurs just where it is meant to: (0, 0) is 220 and
    // (1, 0) is 10.
    const Plane indexes = psdtest::FromFunction(w, h, 8, [](std::int32_t x, std::int32_t y) -> std::uint32_t { return (x + y) % 3 == 0 ? 220 : 10 * x + y; });
    for (int channels : {1, 2})
        for (std::int32_t chosen : {kPixelType_RGBA32, kPixelType_RGB24}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, type " + std::to_string(chosen));
            Harness harness;
            CPS30Document& d = harness.doc();
            d.file.dialect = kPSDDialect;
            d.file.header = PS30Header{static_cast<std::int16_t>(channels), h, w, 8, kMode_Indexed};
            d.file.transparentIndex = 220;
            d.file.mergedTransparency = channels == 2;  // a marked alpha gives way to the index
            harness.MakeColorTable(table);
            std::vector<Plane> planes = {indexes};
            // A constant 99 is neither 0 nor 255, the two alphas the index can give, so any use of
            // this channel would show at once.
            if (channels == 2) planes.push_back(psdtest::Fill(w, h, 99));
            harness.UseBytes(psdtest::CompositeData(planes, Coding::PackBits));
            Bytes delivered;
            const KroPixelFormat native = NativeFormat(channels == 2 ? kPixelType_IndexedAlpha : kPixelType_Indexed8, w, h,
                                                       static_cast<std::int16_t>(channels));
            ASSERT_EQ(harness.Transfer(native, chosen, &delivered), kKroOk);
            Bytes expected;
            for (std::int32_t y = 0; y < h; ++y)
                for (std::int32_t x = 0; x < w; ++x) {
                    const std::uint16_t index = indexes.At(x, y);
                    // A transparent pixel still delivers the palette's colour for index 220;
                    // transparency changes the alpha byte alone, and RGB24 shows that colour as it
                    // is.
                    expected.insert(expected.end(), {table[3 * index], table[3 * index + 1], table[3 * index + 2]});
                    if (chosen == kPixelType_RGBA32) expected.push_back(index == 220 ? 0 : 255);
                }
            EXPECT_EQ(delivered, expected);
            EXPECT_EQ(harness.Finish(), "");
        }
}

// Marked transparency at 32 bits: colours un-matted on the linear floats,
// before the curve; the alpha itself linear.
TEST(PixelsLaterDocumentsTest, FloatColoursAreUnmattedBeforeTheCurve) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> colours = {0.5f, 0.9f, 0.0f, 1.0f, 0.3f, 0.75f, 2.0f, 0.6f};
    const std::vector<float> alphas = {0.0f, 1.0f, 0.5f, 0.25f, 0.5f, nan, 0.8f, 1.5f};
    const std::int32_t w = static_cast<std::int32_t>(colours.size());
    // Rotates the colours by one place per channel, so that a given alpha meets three different
    // colours.
    auto colour = [&](int k, std::int32_t x) { return colours[static_cast<std::size_t>((x + k) % w)]; };
    for (Coding coding : {Coding::Raw, Coding::PackBits})
        for (std::int32_t chosen : {kPixelType_RGB48, kPixelType_RGBA32, kPixelType_RGB24}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(coding)) + ", type " + std::to_string(chosen));
            std::vector<Plane> planes;
            for (int k = 0; k < 3; ++k)
                planes.push_back(psdtest::FloatPlane(w, 1, [&, k](std::int32_t x, std::int32_t) { return colour(k, x); }));
            planes.push_back(psdtest::FloatPlane(w, 1, [&](std::int32_t x, std::int32_t) { return alphas[static_cast<std::size_t>(x)]; }));
            Harness harness;
            CPS30Document& d = harness.doc();
            d.file.dialect = kPSDDialect;
            d.file.header = PS30Header{4, 1, w, 32, kMode_RGB};
            d.file.mergedTransparency = true;
            harness.UseBytes(psdtest::CompositeData(planes, coding));
            Bytes delivered;
            // The alpha belongs to the native format for the three types. For RGB24 it is left
            // out, and the colours must then come through without un-matting.
            ASSERT_EQ(harness.Transfer(NativeFormat(kPixelType_RGB48, w, 1, 4, 16), chosen, &delivered), kKroOk);
            Bytes expected;
            for (std::int32_t x = 0; x < w; ++x) {
                // The alpha is clamped before it is used as a divisor: NaN becomes 0 and takes the
                // branch without division, and 1.5 becomes 1 and leaves the colour unchanged.
                const double a = UnitInterval(alphas[static_cast<std::size_t>(x)]);
                std::vector<std::uint32_t> levels;
                for (int k = 0; k < 3; ++k) {
                    const double c = UnitInterval(colour(k, x));
                    // Solves c = a × colour + (1 - a) for the colour, white being 1. The second
                    // channel at x = 4 has c = 0.75 and a = 0.5, which gives 0.25 / 0.5 = 0.5. The
                    // first channel there has c = 0.3, darker than the matte allows, and the
                    // negative result is clamped to 0. An alpha of 0 leaves nothing to recover and
                    // gives black.
                    const double unmatted = chosen == kPixelType_RGB24 ? c : a > 0.0 ? UnitInterval((c + a - 1.0) / a) : 0.0;
                    // The curve comes last because mixing with white was undone on linear light;
                    // applying the same formula to curved levels would give other colours.
                    levels.push_back(SrgbLevelByFormula(unmatted, 65535));
                }
                if (chosen != kPixelType_RGB24) levels.push_back(LinearLevel(a, 65535));
                for (std::uint32_t level : levels) {
                    // RGB48 gets the low byte before the high one; the 8-bit types get the high
                    // byte alone.
                    if (chosen == kPixelType_RGB48) expected.push_back(static_cast<std::uint8_t>(level));
                    expected.push_back(static_cast<std::uint8_t>(level >> 8));
                }
            }
            EXPECT_EQ(delivered, expected);
            EXPECT_EQ(harness.Finish(), "");
        }
}

}  // namespace
