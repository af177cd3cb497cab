/*
 * Produces the two pictures to be compared and measures how far apart they are. Each producer
 * sizes its Picture first and then hands it to a row receiver, which writes straight into it as
 * rows arrive: one takes bands of 8- or 16-bit RGBA from the compositor, the other single 8-bit
 * rows from the image reader. Both flatten through the same rounding, so equal input gives equal
 * output. A failure shows as a Picture with empty rgb, which callers test before comparing.
 */
#include "bench/agreement/AgreementImages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pixels/FormatAdjust.h"
#include "pixels/FormatChoice.h"
#include "pixels/ReadImage.h"

namespace agreement {
namespace {

// Blends a colour not yet multiplied by its alpha; the 127 rounds to nearest. Alpha 255 returns
// the colour unchanged and alpha 0 gives 255. Colour 0 at alpha 128 gives (0 + 32385 + 127) / 255
// = 127.
std::uint8_t OverWhite(unsigned colour, unsigned alpha) {
    return static_cast<std::uint8_t>((colour * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// The 8-bit value of a delivered sample (16-bit ones by their high byte).
unsigned Sample8(const std::uint8_t* row, std::size_t index, int bytes) {
    if (bytes == 1) return row[index];
    std::uint16_t value;
    // index counts samples, not bytes. The copy avoids reading a 16-bit value through a pointer
    // that may not be aligned for it.
    std::memcpy(&value, row + 2 * index, 2);
    return value >> 8;
}

// Receives the compositor's bands. The picture must already hold width × height × 3 bytes, since
// rows are written in place, and it must outlive the collector, which keeps only a reference.
class RowsCollector final : public RenderedRows {
public:
    explicit RowsCollector(Picture& picture, int sampleBytes) : picture_(picture), sampleBytes_(sampleBytes) {}
    KroResult PutRows(std::int32_t firstRow, std::int32_t rowCount, const std::uint8_t* rows,
                      std::size_t rowBytes) override {
        for (std::int32_t r = 0; r < rowCount; ++r) {
            // rowBytes is the distance between source rows and may exceed the pixels' own size;
            // the output rows are packed with no gap.
            const std::uint8_t* row = rows + std::size_t(r) * rowBytes;
            std::uint8_t* out = &picture_.rgb[std::size_t(firstRow + r) * std::size_t(picture_.width) * 3];
            for (std::int32_t x = 0; x < picture_.width; ++x) {
                const unsigned alpha = Sample8(row, std::size_t(x) * 4 + 3, sampleBytes_);
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = OverWhite(Sample8(row, std::size_t(x) * 4 + c, sampleBytes_), alpha);
            }
        }
        return kKroOk;
    }

private:
    Picture& picture_;
    int sampleBytes_;
};

// The stored composite's delivered rows, flattened over white as they come.
class OverWhiteRows final : public RowDelivery {
public:
    OverWhiteRows(Picture& picture, int components) : picture_(picture), components_(components) {}
    KroResult PutRow(std::int32_t row, const std::uint8_t* pixels, std::int32_t) override {
        // A row outside the picture is refused here, before its offset into rgb is formed.
        if (row < 0 || row >= picture_.height) return kKroErr_BadFormat;
        std::uint8_t* out = &picture_.rgb[std::size_t(row) * std::size_t(picture_.width) * 3];
        for (std::int32_t x = 0; x < picture_.width; ++x) {
            // Three-component rows carry no alpha; 255 makes the blend return their colours as
            // they are.
            const unsigned alpha = components_ == 4 ? pixels[4 * x + 3] : 255u;
            for (int c = 0; c < 3; ++c) out[3 * x + c] = OverWhite(pixels[components_ * x + c], alpha);
        }
        return kKroOk;
    }

private:
    Picture& picture_;
    int components_;
};

}  // namespace

Picture StoredComposite(CPS30Document& document, DocumentStream& stream, std::string* message) {
    Picture picture;
    KroPixelFormat format{};
    KroPixelTypeCount count = 0;
    KroPixelTypeList list{};
    // The document is left set to the composite on return; the earlier value is not put back.
    document.currentLayer = kCompositeImage;
    if (DescribeComposite(document, &format, &count, &list) != kKroOk) {
        *message = "composite not described";
        return picture;
    }
    std::int32_t chosen = -1;
    // Further channels are transparency only where the file marks them so.
    const std::int32_t first = document.file.mergedTransparency ? kPixelType_RGBA32 : kPixelType_RGB24;
    // Tries the preferred type first, then either type in turn. If the file marks no transparency
    // but the list holds only RGBA32, the first pass finds nothing and the second takes RGBA32.
    for (const std::int32_t wanted : {first, std::int32_t{kPixelType_RGBA32}, std::int32_t{kPixelType_RGB24}}) {
        for (int i = 0; i < count && chosen < 0; ++i)
            if (list.pixelTypes[i] == wanted) chosen = wanted;
        if (chosen >= 0) break;
    }
    if (chosen < 0) {
        *message = "composite offers no RGB type";
        return picture;
    }
    // format goes in by pointer and can be changed here, so the picture's size is taken from it
    // afterwards.
    const StoreConversion conversion = AdjustFormat(document, chosen, &format);
    picture.width = format.width;
    picture.height = format.height;
    picture.rgb.resize(std::size_t(format.width) * std::size_t(format.height) * 3);
    OverWhiteRows rows(picture, chosen == kPixelType_RGBA32 ? 4 : 3);
    HostHandle band(document.handles);
    if (ReadImage(document, stream, format, conversion, band, rows, document.file.dialect.bandBytes) != kKroOk) {
        *message = "composite not decoded";
        // Rows may have been written before the failure, so a fresh empty picture is returned, not
        // the half-filled one.
        return Picture{};
    }
    return picture;
}

Picture RenderedComposite(CPS30Document& document, DocumentStream& stream, RenderReport* report, std::string* message) {
    Picture picture;
    picture.width = document.file.header.width;
    picture.height = document.file.header.height;
    // Starts out white, so an area for which no rows are delivered looks like full transparency
    // over white.
    picture.rgb.assign(std::size_t(picture.width) * std::size_t(picture.height) * 3, 255);
    RowsCollector collector(picture, document.file.header.depth == 8 ? 1 : 2);
    const KroResult result = RenderComposite(document, stream, RenderOptions{}, collector, report);
    if (result != kKroOk) {
        *message = "render failed: " + std::to_string(result);
        // Printed here as well because main shows the message only when the stored composite is
        // missing too.
        std::fprintf(stderr, "render failed: %d\n", int(result));
        return Picture{};
    }
    return picture;
}

// Pictures of different size get the worst score instead of a partial comparison. Otherwise a
// pixel is judged by its worst channel and counted at most once: (10, 20, 30) against (10, 23, 30)
// has a worst of 3 and is off, while a difference of 2 raises only maxDifference.
Agreement Compare(const Picture& a, const Picture& b) {
    Agreement agreement;
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) {
        agreement.maxDifference = 255;
        agreement.percentOff = 100.0;
        return agreement;
    }
    std::size_t off = 0;
    const std::size_t pixels = a.rgb.size() / 3;
    for (std::size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a.rgb[3 * i + c]) - int(b.rgb[3 * i + c])));
        agreement.maxDifference = std::max(agreement.maxDifference, worst);
        if (worst > 2) ++off;
    }
    // Two pictures with no pixels agree fully; the test avoids dividing by zero.
    agreement.percentOff = pixels ? 100.0 * double(off) / double(pixels) : 0.0;
    return agreement;
}

}  // namespace agreement
