// The PNG encoder on rows made here: every file decodes with libpng to the
// pixels written, whatever the pixel type, bands, threads, level and filters;
// the files do not depend on the threads; joined bands of every back-end are
// one valid deflate stream; a failed write is reported.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/deflate/RunLengthDeflate.h"
#include "cli/deflate/StoredDeflate.h"
#include "cli/writers/BandBuffers.h"
#include "cli/writers/BandDeflaters.h"
#include "cli/writers/BandWorkshop.h"
#include "cli/writers/PngWriter.h"
#include "tests/cli/PngReader.h"
#include "tests/cli/ToolRunner.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixel = std::array<std::uint32_t, 4>;  // red, green, blue, alpha at the image's sample scale

// Makes images in memory, sends them through the PNG writer and compares the decoded pixels with
// colours worked out from the input rows alone. MakeImage and the palette helpers supply the
// input, EncodeToFile runs the writer, and ExpectDecodesToDelivered compares DecodedPixel with
// DeliveredPixel, which share one four-channel form. Other tests compare bytes: files must be
// identical whatever the thread count or the order in which bands finish, and joined bands must
// inflate as one stream. The failure tests use streams that run out of room and expect the
// system's error text.
struct Image {
    KroPixelFormat format{};
    Bytes rows;
};

// Smooth content with some noise, so that every filter gets chosen somewhere.
std::uint8_t Sample(std::int32_t x, std::int32_t y, std::int32_t c, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(c) * 83492791u ^ seed;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    // Only the hash's top four bits are added, so the noise is 0 to 15 on top of a slow ramp. The
    // cast keeps the low eight bits: at x = 1000, y = 0, c = 0 the ramp is 250, and noise of 6
    // wraps the result to 0.
    return static_cast<std::uint8_t>((x * (c + 1) + y * 3) / 4 + (h >> 28));
}

// An image of the pixel type with rows as the module would deliver them (16-bit
// samples in the machine's order). palette: the entries' high bytes.
Image MakeImage(std::int32_t type, std::int16_t components, std::int32_t width, std::int32_t height,
                const std::vector<std::array<std::uint8_t, 3>>& palette = {}) {
    Image image;
    KroPixelFormat& f = image.format;
    f.width = width;
    f.height = height;
    f.pixelType = type;
    f.componentsPerPixel = components;
    f.bitsPerComponent = type == kPixelType_RGB48 ? 16 : type == kPixelType_Bits1 ? 1 : 8;
    f.xResolution = f.yResolution = 300;
    f.paletteCount = static_cast<std::int32_t>(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // Palette channels are 16 bits wide; multiplying by 257 repeats the byte in both halves,
        // 0x12 becoming 0x1212, so DeliveredPixel gets it back by shifting right by 8.
        f.palette[i] = KroColorEntry{0, static_cast<std::uint16_t>(palette[i][0] * 257),
                                     static_cast<std::uint16_t>(palette[i][1] * 257), static_cast<std::uint16_t>(palette[i][2] * 257)};
    }
    const std::size_t sampleBytes = type == kPixelType_RGB48 ? 2 : 1;
    // Rows are packed with no padding beyond the last byte: 37 one-bit pixels take (37 + 7) / 8 =
    // 5 bytes, and 37 RGB48 pixels of five components take 37 * 5 * 2 = 370.
    f.rowBytes = type == kPixelType_Bits1 ? (width + 7) / 8 : width * components * static_cast<std::int32_t>(sampleBytes);
    image.rows.resize(static_cast<std::size_t>(f.rowBytes) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(f.rowBytes);
        // Filled by byte rather than by pixel, so a 16-bit sample is made of two neighbouring
        // values.
        for (std::int32_t i = 0; i < f.rowBytes; ++i) row[i] = Sample(i, y, 0, 7);
        if (type == kPixelType_Indexed8 && !palette.empty()) {
            // Keeps each index inside the palette: with 3 entries, 200 becomes 2. A palette of 256
            // changes nothing.
            for (std::int32_t i = 0; i < f.rowBytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] % palette.size());
        }
        if (type == kPixelType_IndexedAlpha && !palette.empty()) {
            // Only the first byte of each pixel is an index; the alpha byte after it keeps its
            // full range.
            for (std::int32_t x = 0; x < width; ++x) row[x * components] = static_cast<std::uint8_t>(row[x * components] % palette.size());
        }
    }
    return image;
}

std::vector<std::array<std::uint8_t, 3>> GrayRamp(std::size_t n) {
    std::vector<std::array<std::uint8_t, 3>> ramp;
    for (std::size_t k = 0; k < n; ++k) {
        // Needs n of at least 2, since n - 1 divides. Sixteen entries step by exactly 17 and two
        // give 0 and 255, which are PNG's own 4-bit and 1-bit gray scales; eight entries give 0,
        // 36, 72, 109 and so on, which match no such scale.
        const auto v = static_cast<std::uint8_t>(k * 255 / (n - 1));
        ramp.push_back({v, v, v});
    }
    return ramp;
}

std::vector<std::array<std::uint8_t, 3>> ColourPalette(std::size_t n) {
    std::vector<std::array<std::uint8_t, 3>> palette;
    for (std::size_t k = 0; k < n; ++k) {
        // The casts wrap the products: k = 7 gives red 259 - 256 = 3. Green falls by one per
        // entry, so up to 256 entries all differ.
        palette.push_back({static_cast<std::uint8_t>(k * 37), static_cast<std::uint8_t>(255 - k), static_cast<std::uint8_t>(k * 11)});
    }
    return palette;
}

// What a delivered pixel shows, worked out from the delivery alone.
Pixel DeliveredPixel(const Image& image, std::int32_t x, std::int32_t y) {
    const KroPixelFormat& f = image.format;
    const std::uint8_t* row = image.rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(f.rowBytes);
    const std::size_t n = static_cast<std::size_t>(f.componentsPerPixel);
    const auto entry = [&](std::uint8_t index) -> Pixel {
        // An index past the palette, or any index when there is no palette, stands for its own
        // gray level.
        if (index >= f.paletteCount) return {index, index, index, 255};
        const KroColorEntry& e = f.palette[index];
        return {static_cast<std::uint32_t>(e.red >> 8), static_cast<std::uint32_t>(e.green >> 8), static_cast<std::uint32_t>(e.blue >> 8), 255};
    };
    switch (f.pixelType) {
    case kPixelType_RGB24: return {row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255};
    case kPixelType_RGBA32: return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
    case kPixelType_Indexed8: return entry(row[x]);
    case kPixelType_IndexedAlpha: {
        Pixel p = entry(row[x * n]);
        // With a single component there is no alpha byte, and the pixel counts as opaque.
        p[3] = n >= 2 ? row[x * n + 1] : 255;
        return p;
    }
    case kPixelType_RGB48: {
        std::array<std::uint16_t, 4> v = {0, 0, 0, 65535};
        // Copies at most four samples, so a fifth component is ignored; with three, the preset
        // 65535 remains as opaque alpha.
        std::memcpy(v.data(), row + x * n * 2, std::min<std::size_t>(n, 4) * 2);
        if (n == 1) return {v[0], v[0], v[0], 65535};
        if (n == 2) return {v[0], v[0], v[0], v[1]};
        return {v[0], v[1], v[2], v[3]};
    }
    case kPixelType_Bits1: {
        // Pixels run from the high bit down: pixel 0 is bit 7 of the first byte, pixel 9 is bit 6
        // of the second.
        const std::uint32_t level = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;  // a set bit is black
        return {level, level, level, 255};
    }
    default: return {};
    }
}

// What a decoded PNG pixel shows, with gray levels of fewer bits scaled to 8.
Pixel DecodedPixel(const clitest::DecodedPng& png, std::uint32_t x, std::uint32_t y) {
    // Opaque alpha at the file's own sample scale, to match the 65535 that DeliveredPixel gives
    // for RGB48.
    const std::uint32_t top = png.bitDepth == 16 ? 65535 : 255;
    switch (png.colorType) {
    case PNG_COLOR_TYPE_GRAY: {
        // Index yields the raw packed value: a 4-bit 5 becomes 5 * 255 / 15 = 85, the same level
        // GrayRamp(16) holds at entry 5.
        const std::uint32_t v = png.bitDepth < 8 ? png.Index(x, y) * 255 / ((1u << png.bitDepth) - 1) : png.Sample(x, y, 0);
        return {v, v, v, top};
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
        const std::uint32_t v = png.Sample(x, y, 0);
        return {v, v, v, png.Sample(x, y, 1)};
    }
    case PNG_COLOR_TYPE_RGB: return {png.Sample(x, y, 0), png.Sample(x, y, 1), png.Sample(x, y, 2), top};
    case PNG_COLOR_TYPE_RGB_ALPHA: return {png.Sample(x, y, 0), png.Sample(x, y, 1), png.Sample(x, y, 2), png.Sample(x, y, 3)};
    case PNG_COLOR_TYPE_PALETTE: {
        // at() throws on an index beyond the container, so a bad index fails the test instead of
        // reading past the end.
        const auto& e = png.palette.at(png.Index(x, y));
        return {e[0], e[1], e[2], 255};
    }
    default: return {};
    }
}

struct Encoding {
    int level = 1;
    psd30::PngTuning tuning;
    std::size_t threads = 0;  // 0: no workshop, bands on the writing thread
};

// Writes the image to stream with workshop's threads (null: bands on this thread); false with the failure in error.
bool EncodeThrough(const Image& image, const Encoding& encoding, psd30::BandWorkshop* workshop, std::FILE* stream,
                   std::string& error) {
    std::unique_ptr<psd30::ImageWriter> writer = psd30::MakePngWriter(
        stream, psd30::ImageWriterOptions{.level = encoding.level, .offset = psd30::ImageOffset{-3, 12}, .workshop = workshop, .encoded = {}, .colour = {}},
        encoding.tuning);
    if (!writer->Start(image.format, error)) return false;
    for (std::int32_t y = 0; y < image.format.height; ++y) {
        if (!writer->WriteRow(image.rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.format.rowBytes), error)) {
            return false;
        }
    }
    return writer->Finish(error) && std::fflush(stream) == 0;
}

// The file the writer makes of the image, or nothing with the failure in error.
std::optional<Bytes> Encode(const Image& image, const Encoding& encoding, std::FILE* stream, std::string& error) {
    std::optional<psd30::BandWorkshop> workshop;
    if (encoding.threads) workshop.emplace(encoding.threads);
    if (!EncodeThrough(image, encoding, workshop ? &*workshop : nullptr, stream, error)) return std::nullopt;
    return Bytes{};
}

Bytes EncodeToFile(const Image& image, const Encoding& encoding, const std::filesystem::path& path) {
    std::FILE* stream = std::fopen(path.string().c_str(), "wb");
    EXPECT_NE(stream, nullptr);
    std::string error;
    const bool written = Encode(image, encoding, stream, error).has_value();
    // Closed whether or not the encoding worked, and before ReadBytes opens the same path.
    std::fclose(stream);
    EXPECT_TRUE(written) << error;
    return clitest::ReadBytes(path);
}

void ExpectDecodesToDelivered(const Image& image, const std::filesystem::path& path) {
    std::string error;
    const std::optional<clitest::DecodedPng> png = clitest::ReadPng(path.string(), error);
    ASSERT_TRUE(png) << error;
    // Sizes come first, because the loops below index the decoded image by the delivered
    // dimensions.
    ASSERT_EQ(png->width, static_cast<std::uint32_t>(image.format.width));
    ASSERT_EQ(png->height, static_cast<std::uint32_t>(image.format.height));
    for (std::int32_t y = 0; y < image.format.height; ++y) {
        for (std::int32_t x = 0; x < image.format.width; ++x) {
            // ASSERT stops at the first differing pixel, so one broken row does not fill the log
            // with thousands of failures.
            ASSERT_EQ(DecodedPixel(*png, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)), DeliveredPixel(image, x, y))
                << "pixel " << x << "," << y;
        }
    }
}

// An input image with the PNG colour type and bit depth the writer has to choose for it.
struct TypeCase {
    const char* name;
    Image image;
    int colorType;
    int bitDepth;
};

std::vector<TypeCase> TypeCases() {
    // A width of 37 ends inside a byte at each packed depth: 37 bits at depth 1, 74 at depth 2,
    // 148 at depth 4. A ramp equal to a PNG gray scale becomes gray; the one of 8 stays a palette,
    // whose indexes need 4 bits because PNG has no depth of 3. An index with alpha cannot stay a
    // palette image, since that type has no alpha channel, so it becomes gray with alpha or RGBA.
    return {
        {"rgb", MakeImage(kPixelType_RGB24, 3, 37, 23), PNG_COLOR_TYPE_RGB, 8},
        {"rgba", MakeImage(kPixelType_RGBA32, 4, 37, 23), PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"rgb48", MakeImage(kPixelType_RGB48, 3, 37, 23), PNG_COLOR_TYPE_RGB, 16},
        {"rgba64 of five components", MakeImage(kPixelType_RGB48, 5, 37, 23), PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"gray16", MakeImage(kPixelType_RGB48, 1, 37, 23), PNG_COLOR_TYPE_GRAY, 16},
        {"gray16 with alpha", MakeImage(kPixelType_RGB48, 2, 37, 23), PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        {"gray ramp of 256", MakeImage(kPixelType_Indexed8, 1, 37, 23, GrayRamp(256)), PNG_COLOR_TYPE_GRAY, 8},
        {"gray ramp of 16", MakeImage(kPixelType_Indexed8, 1, 37, 23, GrayRamp(16)), PNG_COLOR_TYPE_GRAY, 4},
        {"gray ramp of 2", MakeImage(kPixelType_Indexed8, 1, 37, 23, GrayRamp(2)), PNG_COLOR_TYPE_GRAY, 1},
        {"gray ramp of 8: a palette", MakeImage(kPixelType_Indexed8, 1, 37, 23, GrayRamp(8)), PNG_COLOR_TYPE_PALETTE, 4},
        {"palette of 256", MakeImage(kPixelType_Indexed8, 1, 37, 23, ColourPalette(256)), PNG_COLOR_TYPE_PALETTE, 8},
        {"palette of 3", MakeImage(kPixelType_Indexed8, 1, 37, 23, ColourPalette(3)), PNG_COLOR_TYPE_PALETTE, 2},
        {"gray index and alpha", MakeImage(kPixelType_IndexedAlpha, 2, 37, 23, GrayRamp(256)), PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"palette index and alpha", MakeImage(kPixelType_IndexedAlpha, 2, 37, 23, ColourPalette(200)), PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"bits", MakeImage(kPixelType_Bits1, 1, 37, 23), PNG_COLOR_TYPE_GRAY, 1},
    };
}

TEST(PngEncoder, EveryPixelTypeDecodesToTheDeliveredPixels) {
    for (const TypeCase& c : TypeCases()) {
        SCOPED_TRACE(c.name);
        // A filtered RGB row here is 1 + 37 * 3 = 112 bytes, so a band size of 64 is less than one
        // row and 200 is less than two.
        for (const Encoding& encoding : {Encoding{1, {}, 0}, Encoding{0, {.filters = {}, .bandBytes = 64}, 3},
                                         Encoding{9, {.filters = {}, .bandBytes = 200}, 2}}) {
            clitest::ScratchFolder folder;
            EncodeToFile(c.image, encoding, folder / "image.png");
            std::string error;
            const std::optional<clitest::DecodedPng> png = clitest::ReadPng((folder / "image.png").string(), error);
            ASSERT_TRUE(png) << error;
            EXPECT_EQ(png->colorType, c.colorType);
            EXPECT_EQ(png->bitDepth, c.bitDepth);
            // PNG stores whole pixels per metre: 300 / 0.0254 = 11811.02, kept as 11811.
            EXPECT_EQ(png->pixelsPerMetre, std::optional<std::uint32_t>(11811));  // 300 pixels per inch
            EXPECT_EQ(png->offset, (std::optional<std::array<std::int32_t, 2>>({-3, 12})));
            ExpectDecodesToDelivered(c.image, folder / "image.png");
        }
    }
}

// Band sizes against image heights: bands of one row, a last band of one row,
// a band boundary on the last row, a single band, images of one row or column.
TEST(PngEncoder, BandsJoinWhereverTheyEnd) {
    struct Shape {
        std::int32_t width, height;
        std::size_t bandBytes;
    };
    // RGB rows of width w are 3w + 1 bytes as filtered.
    const Shape shapes[] = {{40, 9, 121}, {40, 10, 121 * 3}, {40, 9, 121 * 3}, {40, 9, 121 * 4}, {40, 9, 1 << 20},
                            {500, 1, 64}, {1, 300, 16}, {1, 1, 1}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) + " in bands of " +
                     std::to_string(shape.bandBytes));
        const Image image = MakeImage(kPixelType_RGB24, 3, shape.width, shape.height);
        for (const psd30::FilterChoice filters : {psd30::FilterChoice::Adaptive, psd30::FilterChoice::Paeth}) {
            clitest::ScratchFolder folder;
            EncodeToFile(image, Encoding{6, {.filters = filters, .bandBytes = shape.bandBytes}, 4}, folder / "image.png");
            ExpectDecodesToDelivered(image, folder / "image.png");
        }
    }
}

// Every filter at every look-back distance the layouts give (1 to 8 bytes), on
// short rows and on long ones (whose filter is chosen on a sample).
TEST(PngEncoder, EachFilterChoiceDecodes) {
    // The look-back distances are 3, 8, 1, 2, 3, 4, 6 and 8 bytes. The first two images have the
    // long rows, 2100 and 2408 bytes; the others reach 360 at most.
    const Image images[] = {MakeImage(kPixelType_RGB24, 3, 700, 6), MakeImage(kPixelType_RGB48, 4, 301, 6),MakeImage(kPixelType_Indexed8, 1, 45, 17, GrayRamp(256)),
                            MakeImage(kPixelType_IndexedAlpha, 2, 45, 17, GrayRamp(256)),
                            MakeImage(kPixelType_RGB24, 3, 45, 17), MakeImage(kPixelType_RGBA32, 4, 45, 17),
                            MakeImage(kPixelType_RGB48, 3, 45, 17), MakeImage(kPixelType_RGB48, 4, 45, 17)};
    for (const Image& image : images) {
        for (const psd30::FilterChoice filters : {psd30::FilterChoice::None, psd30::FilterChoice::Up,
                                                  psd30::FilterChoice::Paeth, psd30::FilterChoice::Adaptive}) {
            SCOPED_TRACE("components " + std::to_string(image.format.componentsPerPixel) + ", type " +
                         std::to_string(image.format.pixelType) + ", filters " + std::to_string(static_cast<int>(filters)));
            clitest::ScratchFolder folder;
            // Small bands make many of them start in mid-image, where Up and Paeth still need the
            // row above from the band before: gray rows of 46 bytes go six to a band, so the
            // seventh row starts a new one.
            EncodeToFile(image, Encoding{3, {.filters = filters, .bandBytes = 300}, 0}, folder / "image.png");
            ExpectDecodesToDelivered(image, folder / "image.png");
        }
    }
}

TEST(PngEncoder, FilesDoNotDependOnTheThreads) {
    const Image image = MakeImage(kPixelType_RGBA32, 4, 300, 200);
    clitest::ScratchFolder folder;
    const psd30::PngTuning tuning{.filters = {}, .bandBytes = 4096};
    for (const int level : {1, 4}) {
        const Bytes inline_ = EncodeToFile(image, Encoding{level, tuning, 0}, folder / "inline.png");
        for (const std::size_t threads : {1, 3, 8}) {
            EXPECT_EQ(EncodeToFile(image, Encoding{level, tuning, threads}, folder / "threads.png"), inline_)
                << "level " << level << ", " << threads << " threads";
        }
    }
}

// Every level, on an image of many bands whose flat top makes runs across the
// first band boundaries (each cut inside a run) and whose lower rows are
// textured: the file decodes to the pixels written, and is the same byte for
// byte whether its bands are compressed inline or on any number of threads.
// ISA-L's vector code has been seen to compress the same band to different,
// equally valid bytes now and then under load: at its levels only the pixels
// are compared.
bool IsalLevel(int level) { return level == 2 || level == 3; }

TEST(PngEncoder, EveryLevelDecodesTheSameWhateverTheThreads) {
    Image image = MakeImage(kPixelType_RGBA32, 4, 150, 60);
    const std::size_t rowBytes = static_cast<std::size_t>(image.format.rowBytes);
    for (std::size_t i = 0; i < 25 * rowBytes; ++i) image.rows[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : 40 + i % 4);
    const psd30::PngTuning tuning{.filters = {}, .bandBytes = 7 * (rowBytes + 1)};  // 9 bands of 7 rows
    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        clitest::ScratchFolder folder;
        const Bytes inline_ = EncodeToFile(image, Encoding{level, tuning, 0}, folder / "inline.png");
        ExpectDecodesToDelivered(image, folder / "inline.png");
        for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
            const Bytes threaded = EncodeToFile(image, Encoding{level, tuning, threads}, folder / "threads.png");
            if (IsalLevel(level)) {
                ExpectDecodesToDelivered(image, folder / "threads.png");
            } else {
                EXPECT_EQ(threaded, inline_) << threads << " threads";
            }
        }
    }
}

// Bands of every back-end at its levels, joined, inflate to the data and end
// the stream exactly once: image samples, and noise that no level can shrink.
TEST(PngEncoder, JoinedBandsAreOneDeflateStream) {
    Bytes samples(300000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = Sample(static_cast<std::int32_t>(i % 1000), static_cast<std::int32_t>(i / 1000), 0, 3);
    Bytes noise(100000);
    std::uint32_t state = 12345;
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    using Make = std::unique_ptr<psd30::BandDeflater> (*)(int);
    struct BackEnd {
        const char* name;
        Make make;
        std::vector<int> levels;
    };
    const BackEnd backEnds[] = {{"stored", [](int) { return psd30::MakeStoredBandDeflater(); }, {0}},
                                {"run-length", [](int) { return psd30::MakeRunLengthBandDeflater(); }, {1}},
                                {"ISA-L", psd30::MakeIsalBandDeflater, {1, 3}},
                                {"libdeflate", psd30::MakeLibdeflateBandDeflater, {4, 6, 12}}};
    for (const auto& [name, make, levels] : backEnds) {
        for (const int level : levels) {
            std::unique_ptr<psd30::BandDeflater> deflater = make(level);
            for (const Bytes* input : {&samples, &noise}) {
                const Bytes& data = *input;
                SCOPED_TRACE(std::string(name) + " level " + std::to_string(level) + (input == &noise ? ", noise" : ""));
                for (const std::size_t band : {std::size_t{1}, std::size_t{777}, std::size_t{65536}, data.size()}) {
                    psd30::UninitialisedBytes joined;
                    for (std::size_t at = 0; at < data.size() && (band > 1 || at < 5000); at += band) {
                        const std::size_t n = std::min(band, data.size() - at);
                        const bool last = at + n == data.size() || (band == 1 && at + 1 == 5000);
                        ASSERT_TRUE(deflater->Compress(std::span(data).subspan(at, n), last, joined));
                    }
                    const std::size_t expected = band == 1 ? 5000 : data.size();
                    Bytes inflated(expected + 1);
                    z_stream stream{};
                    ASSERT_EQ(inflateInit2(&stream, -15), Z_OK);
                    stream.next_in = joined.data();
                    stream.avail_in = static_cast<uInt>(joined.size());
                    stream.next_out = inflated.data();
                    stream.avail_out = static_cast<uInt>(inflated.size());
                    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END) << "bands of " << band;
                    EXPECT_EQ(stream.avail_in, 0u) << "bands of " << band;
                    EXPECT_EQ(stream.total_out, expected);
                    inflateEnd(&stream);
                    inflated.resize(expected);
                    EXPECT_TRUE(std::equal(inflated.begin(), inflated.end(), data.begin())) << "bands of " << band;
                }
            }
        }
    }
}

TEST(PngEncoder, AFullDiskIsReported) {
    // On Linux this device opens normally and fails writes with ENOSPC.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    const Image image = MakeImage(kPixelType_RGBA32, 4, 400, 300);
    std::string error;
    EXPECT_FALSE(Encode(image, Encoding{0, {}, 2}, full, error).has_value());
    std::fclose(full);
    EXPECT_EQ(error, std::strerror(ENOSPC));
}

// A compressor that keeps a copy of the first band it is given (on one thread: the image's first).
class RecordingFirstBand final : public psd30::BandDeflater {
public:
    RecordingFirstBand(std::unique_ptr<psd30::BandDeflater> inner, Bytes& first) : inner_(std::move(inner)), first_(first) {}

    bool Compress(std::span<const std::uint8_t> band, bool last, psd30::UninitialisedBytes& out) override {
        if (first_.empty()) first_.assign(band.begin(), band.end());
        return inner_->Compress(band, last, out);
    }

private:
    std::unique_ptr<psd30::BandDeflater> inner_;
    Bytes& first_;
};

// A compressor that holds the image's first band (known by its bytes: the
// threads may start the bands in any order) until `others` more bands are
// compressed elsewhere: the bands then finish out of order. It holds on a
// little longer and counts the bands finished meanwhile.
class HoldingFirstBand final : public psd30::BandDeflater {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        Bytes firstBand;
        bool held = false;
        int finished = 0;
        int others = 0;
        bool heldBandFinishedLast = false;
        int finishedWhileHeld = 0;
    };
    HoldingFirstBand(std::unique_ptr<psd30::BandDeflater> inner, Shared& shared) : inner_(std::move(inner)), shared_(shared) {}

    bool Compress(std::span<const std::uint8_t> band, bool last, psd30::UninitialisedBytes& out) override {
        std::unique_lock lock(shared_.mutex);
        if (!shared_.held && std::ranges::equal(band, shared_.firstBand)) {
            shared_.held = true;
            // Against a hang only: were the others never to come, the test would still check the bytes.
            shared_.changed.wait_for(lock, std::chrono::seconds(30), [&] { return shared_.finished >= shared_.others; });
            shared_.heldBandFinishedLast = shared_.finished >= shared_.others;
            shared_.changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return shared_.finished > shared_.others; });
            shared_.finishedWhileHeld = shared_.finished;
        }
        lock.unlock();
        const bool done = inner_->Compress(band, last, out);
        lock.lock();
        ++shared_.finished;
        shared_.changed.notify_all();
        return done;
    }

private:
    std::unique_ptr<psd30::BandDeflater> inner_;
    Shared& shared_;
};

// Bands compressed behind a slower one keep their places in flight until
// written, so that their deflate data counts among the bands in flight: while
// the first band is held, only the other places' bands compress.
TEST(PngEncoder, BandsFinishingOutOfOrderAreWrittenInOrder) {
    const Image image = MakeImage(kPixelType_RGBA32, 4, 300, 200);
    const Encoding encoding{2, {.filters = {}, .bandBytes = 4096}, 0};  // 67 bands of 3 rows
    clitest::ScratchFolder folder;
    const Bytes inline_ = EncodeToFile(image, encoding, folder / "inline.png");
    HoldingFirstBand::Shared shared;
    {
        psd30::BandWorkshop recorder(1, [&shared](int level) -> std::unique_ptr<psd30::BandDeflater> {
            return std::make_unique<RecordingFirstBand>(psd30::MakeBandDeflater(level), shared.firstBand);
        });
        std::FILE* stream = std::fopen((folder / "recorded.png").string().c_str(), "wb");
        ASSERT_NE(stream, nullptr);
        std::string error;
        EXPECT_TRUE(EncodeThrough(image, encoding, &recorder, stream, error)) << error;
        std::fclose(stream);
        ASSERT_FALSE(shared.firstBand.empty());
    }
    psd30::BandWorkshop workshop(3, [&shared](int level) -> std::unique_ptr<psd30::BandDeflater> {
        return std::make_unique<HoldingFirstBand>(psd30::MakeBandDeflater(level), shared);
    });
    shared.others = static_cast<int>(workshop.bandsInFlight()) - 1;  // set before any band is submitted
    std::FILE* stream = std::fopen((folder / "held.png").string().c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    std::string error;
    EXPECT_TRUE(EncodeThrough(image, encoding, &workshop, stream, error)) << error;
    std::fclose(stream);
    EXPECT_TRUE(shared.heldBandFinishedLast);
    EXPECT_EQ(shared.finishedWhileHeld, shared.others);
    EXPECT_EQ(clitest::ReadBytes(folder / "held.png"), inline_);
}

// A compressor that waits until the gate opens.
class GatedBand final : public psd30::BandDeflater {
public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    GatedBand(std::unique_ptr<psd30::BandDeflater> inner, Gate& gate) : inner_(std::move(inner)), gate_(gate) {}

    bool Compress(std::span<const std::uint8_t> band, bool last, psd30::UninitialisedBytes& out) override {
        {
            std::unique_lock lock(gate_.mutex);
            // Against a hang only.
            gate_.opened.wait_for(lock, std::chrono::seconds(30), [&] { return gate_.open; });
        }
        return inner_->Compress(band, last, out);
    }

private:
    std::unique_ptr<psd30::BandDeflater> inner_;
    Gate& gate_;
};

// Images delivered at once share the workshop's bands in flight: while no
// band can compress, every writer together takes the rows of those bands and
// of the one band each fills, not a workshop's worth each; once the bands
// compress, each file is as it would be alone.
TEST(PngEncoder, ImagesDeliveredAtOnceShareTheBandsInFlight) {
    const Image image = MakeImage(kPixelType_RGBA32, 4, 300, 200);
    const Encoding encoding{1, {.filters = {}, .bandBytes = 4096}, 0};  // bands of 3 rows
    constexpr std::int64_t kRowsPerBand = 3;
    clitest::ScratchFolder folder;
    const Bytes alone = EncodeToFile(image, encoding, folder / "alone.png");
    GatedBand::Gate gate;
    psd30::BandWorkshop workshop(1, [&gate](int level) -> std::unique_ptr<psd30::BandDeflater> {
        return std::make_unique<GatedBand>(psd30::MakeBandDeflater(level), gate);
    });
    constexpr int kImages = 2;
    std::atomic<std::int64_t> rowsTaken = 0;
    std::vector<std::string> errors(kImages);
    std::vector<char> written(kImages, 0);  // not vector<bool>: each thread writes its own
    std::vector<std::thread> feeders;
    for (int i = 0; i < kImages; ++i) {
        feeders.emplace_back([&, i] {
            std::FILE* stream = std::fopen((folder / ("shared-" + std::to_string(i) + ".png")).string().c_str(), "wb");
            if (!stream) return;
            std::unique_ptr<psd30::ImageWriter> writer = psd30::MakePngWriter(
                stream,
                psd30::ImageWriterOptions{.level = encoding.level, .offset = psd30::ImageOffset{-3, 12},
                                          .workshop = &workshop, .encoded = {}, .colour = {}},
                encoding.tuning);
            bool ok = writer->Start(image.format, errors[i]);
            const auto rowBytes = static_cast<std::size_t>(image.format.rowBytes);
            for (std::int32_t y = 0; ok && y < image.format.height; ++y) {
                ok = writer->WriteRow(image.rows.data() + static_cast<std::size_t>(y) * rowBytes, errors[i]);
                ++rowsTaken;
            }
            written[i] = ok && writer->Finish(errors[i]);
            writer.reset();
            std::fclose(stream);
        });
    }
    std::int64_t taken = -1;
    while (taken != rowsTaken) {  // until the writers wait for places
        taken = rowsTaken;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    {
        const std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.opened.notify_all();
    for (std::thread& feeder : feeders) feeder.join();
    const auto inFlight = static_cast<std::int64_t>(workshop.bandsInFlight());
    EXPECT_LE(taken, (inFlight + kImages) * kRowsPerBand);
    EXPECT_GE(taken, inFlight * kRowsPerBand);
    for (int i = 0; i < kImages; ++i) {
        EXPECT_TRUE(written[i]) << errors[i];
        EXPECT_EQ(clitest::ReadBytes(folder / ("shared-" + std::to_string(i) + ".png")), alone) << i;
    }
}

// A stream that takes `room` bytes and then fails as a full disk does.
struct LimitedStream {
    std::size_t room = 0;
    Bytes taken;

    static ssize_t Write(void* cookie, const char* bytes, std::size_t size) {
        auto& self = *static_cast<LimitedStream*>(cookie);
        // `taken` never grows past `room`, so the difference cannot wrap. With room for 20 and 12
        // taken, a write of 16 gets 8 bytes in.
        const std::size_t n = std::min(size, self.room - self.taken.size());
        self.taken.insert(self.taken.end(), bytes, bytes + n);
        if (n < size) errno = ENOSPC;  // the C library takes a short write for a failure
        return n == 0 ? -1 : static_cast<ssize_t>(n);
    }
    // Unbuffered, so that each write the writer makes meets the limit at once.
    std::FILE* Open() {
        // The stream keeps a pointer to this object, which therefore has to stay in place until
        // fclose.
        std::FILE* stream = fopencookie(this, "w", cookie_io_functions_t{nullptr, &Write, nullptr, nullptr});
        if (stream) std::setvbuf(stream, nullptr, _IONBF, 0);
        return stream;
    }
};

// The file is written as its bands complete: a write that fails part-way has
// written the file's own first bytes, and is reported as the system's failure.
TEST(PngEncoder, AWriteFailingPartWayIsReportedAfterTheFilesFirstBytes) {
    const Image image = MakeImage(kPixelType_RGBA32, 4, 300, 200);
    const Encoding encoding{1, {.filters = {}, .bandBytes = 4096}, 3};
    clitest::ScratchFolder folder;
    const Bytes whole = EncodeToFile(image, encoding, folder / "whole.png");
    // Twenty bytes end inside the header chunk: 8 of signature, 8 of chunk length and type, then
    // the 4 of the width. The last case loses only the file's final byte.
    for (const std::size_t room : {std::size_t{20}, whole.size() / 2, whole.size() - 1}) {
        LimitedStream limited{room, {}};
        std::FILE* stream = limited.Open();
        ASSERT_NE(stream, nullptr);
        std::string error;
        EXPECT_FALSE(Encode(image, encoding, stream, error).has_value()) << room;
        std::fclose(stream);
        EXPECT_EQ(error, std::strerror(ENOSPC)) << room;
        ASSERT_EQ(limited.taken.size(), room);
        // The bytes taken must be a prefix of the whole file, so even with three threads nothing
        // is written ahead of its place.
        EXPECT_TRUE(std::equal(limited.taken.begin(), limited.taken.end(), whole.begin())) << room;
    }
}

TEST(BandBufferPool, GivesBackWhatItKeptUpToItsBytes) {
    psd30::BufferPool<psd30::RowBytes> pool(3000);
    // Together 2800 bytes, which fits the pool's limit of 3000.
    psd30::RowBytes small(1000), large(1800);
    const std::uint8_t* largeData = large.data();
    pool.Give(std::move(small));
    pool.Give(std::move(large));
    EXPECT_EQ(pool.idleBytes(), 2800u);
    psd30::RowBytes again = pool.Take(1500);  // the one with room, not the first
    EXPECT_EQ(again.data(), largeData);
    EXPECT_TRUE(again.empty());
    // `again` still holds the large buffer, so only the small one is left; it comes back although
    // 1000 is less than asked. A taken buffer does not return by itself, so the pool is empty on
    // the next line.
    EXPECT_EQ(pool.Take(1500).capacity(), 1000u);  // none with room: the one there is
    EXPECT_EQ(pool.Take(10).capacity(), 0u);       // none at all
    pool.Give(psd30::RowBytes(2000));
    // 2000 + 1001 = 3001, one byte over the limit.
    pool.Give(psd30::RowBytes(1001));  // past the bytes kept: freed
    EXPECT_EQ(pool.idleBytes(), 2000u);
    pool.Prepare(1001);  // no room: nothing made
    EXPECT_EQ(pool.idleBytes(), 2000u);
    // 2000 + 900 = 2900 fits, so a buffer is made ahead of its use.
    pool.Prepare(900);
    EXPECT_EQ(pool.idleBytes(), 2900u);
    // Only the larger buffer has room for 2000; taking it first leaves the prepared one for the
    // last check.
    EXPECT_EQ(pool.Take(2000).capacity(), 2000u);
    EXPECT_EQ(pool.Take(850).capacity(), 900u);
}

TEST(PngEncoder, RowsThatDoNotFitTheFormatAreRefused) {
    Image image = MakeImage(kPixelType_RGB24, 3, 10, 2);
    // Ten RGB24 pixels take 30 bytes. The buffer still holds 2 * 30 bytes, so the refusal has to
    // come before a second row is read at a stride of 31.
    image.format.rowBytes = 31;
    clitest::ScratchFolder folder;
    std::FILE* stream = std::fopen((folder / "x.png").string().c_str(), "wb");
    std::string error;
    EXPECT_FALSE(Encode(image, Encoding{}, stream, error).has_value());
    std::fclose(stream);
    EXPECT_EQ(error, "rows of 31 bytes do not fit the format");
}

}  // namespace
