/*
 * Turns delivered pixel rows into a PAM stream. Start checks the format, picks a PamLayout (tuple
 * type, depth, maxval and Conversion) through LayoutFor and writes the header. WriteRow then
 * converts each row into scratch_ as that layout says, or passes it through unchanged, and Put
 * sends the bytes out. WriteRow works from the state Start stored, so Start has to succeed first.
 * Rows are neither counted nor measured here: the caller delivers as many as the header's HEIGHT.
 */
#include "cli/writers/PamWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace psd30 {
namespace {

using Color = std::array<std::uint8_t, 3>;

// The count is clamped to 0..kKroPaletteCapacity, so a negative one gives an empty palette. Each
// channel keeps its high byte: 0x80FF becomes 0x80.
std::vector<Color> DeliveredPalette(const KroPixelFormat& format) {
    const std::int32_t count = std::clamp<std::int32_t>(format.paletteCount, 0, kKroPaletteCapacity);
    std::vector<Color> colors;
    for (std::int32_t i = 0; i < count; ++i) {
        const KroColorEntry& entry = format.palette[i];
        colors.push_back({static_cast<std::uint8_t>(entry.red >> 8), static_cast<std::uint8_t>(entry.green >> 8),
                          static_cast<std::uint8_t>(entry.blue >> 8)});
    }
    return colors;
}

// True for an empty palette too. That agrees with ColorOf, which then shows each index as its own
// gray level, so the rows really are gray.
bool AllGray(const std::vector<Color>& colors) {
    return std::all_of(colors.begin(), colors.end(), [](const Color& c) { return c[0] == c[1] && c[1] == c[2]; });
}

// The order counts, as IndexesToBits writes index 0 as black without a lookup. A white, black
// palette fails here and becomes GRAYSCALE through AllGray.
bool BlackAndWhite(const std::vector<Color>& colors) {
    return colors.size() == 2 && colors[0] == Color{0, 0, 0} && colors[1] == Color{255, 255, 255};
}

// How the delivered rows become PAM tuples.
enum class Conversion {
    Copy,           // the delivered bytes are the tuples
    UnpackBits,     // packed bits, a set bit black → one BLACKANDWHITE sample per pixel, 0 black
    IndexesToBits,  // index of a black and white palette → its BLACKANDWHITE sample (past the palette: white)
    IndexesToGray,  // index of a gray palette (and further channels: the first kept as alpha) → gray levels
    IndexesToRgb,   // index (and alpha) → the palette's colour
    Swap16,         // 16-bit samples in machine order → big-endian, the kept components
    KeepFirst,      // the first components of each pixel (ink and the first alpha, of more channels)
};

struct PamLayout {
    const char* tupleType = nullptr;
    int depth = 0;
    unsigned maxval = 255;
    Conversion conversion = Conversion::Copy;
    std::size_t bytesPerRow = 0;
};

PamLayout IndexedLayout(const KroPixelFormat& format, const std::vector<Color>& colors) {
    // An IndexedAlpha format with a single component carries no alpha byte, so it is laid out as a
    // plain index. IndexesToGray and IndexesToRgb read pixel[1] only at the depths chosen here for
    // alpha.
    const bool alpha = format.pixelType == kPixelType_IndexedAlpha && format.componentsPerPixel >= 2;
    if (!alpha && BlackAndWhite(colors)) return {"BLACKANDWHITE", 1, 1, Conversion::IndexesToBits};
    if (AllGray(colors)) return {alpha ? "GRAYSCALE_ALPHA" : "GRAYSCALE", alpha ? 2 : 1, 255, Conversion::IndexesToGray};
    return {alpha ? "RGB_ALPHA" : "RGB", alpha ? 4 : 3, 255, Conversion::IndexesToRgb};
}

// Nothing (tupleType null) for a format PAM cannot describe.
PamLayout LayoutFor(const KroPixelFormat& format, const std::vector<Color>& colors) {
    const std::int32_t components = format.componentsPerPixel;
    PamLayout layout;
    switch (format.pixelType) {
    case kPixelType_RGB24:
        if (components == 3) layout = {"RGB", 3};
        break;
    case kPixelType_RGBA32:
        if (components == 4) layout = {"RGB_ALPHA", 4};
        break;
    case kPixelType_Indexed8:
        if (components == 1) layout = IndexedLayout(format, colors);
        break;
    case kPixelType_IndexedAlpha:
        if (components >= 1) layout = IndexedLayout(format, colors);
        break;
    case kPixelType_CMYK:
        if (components == 4) layout = {"CMYK", 4};
        if (components > 4) layout = {"CMYK_ALPHA", 5, 255, components > 5 ? Conversion::KeepFirst : Conversion::Copy};
        break;
    case kPixelType_RGB48: {
        constexpr const char* kByComponents[] = {"GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
        // Five or more components still give RGB_ALPHA, and Swap16 skips the rest. The test for at
        // least one component keeps kept - 1 from indexing below the table.
        const int kept = std::min(components, 4);  // as PNG keeps them
        if (components >= 1) layout = {kByComponents[kept - 1], kept, 65535, Conversion::Swap16};
        break;
    }
    case kPixelType_Bits1: layout = {"BLACKANDWHITE", 1, 1, Conversion::UnpackBits}; break;
    default: break;
    }
    const std::size_t sampleBytes = layout.maxval > 255 ? 2 : 1;
    // Counts written bytes, not delivered ones: 10 pixels of four 16-bit samples take 10 × 4 × 2 =
    // 80. A layout without a tuple type has depth 0 and so gets 0.
    layout.bytesPerRow = static_cast<std::size_t>(format.width) * static_cast<std::size_t>(layout.depth) * sampleBytes;
    return layout;
}

class PamWriter final : public ImageWriter {
public:
    explicit PamWriter(std::FILE* stream) : stream_(stream) {}

    bool Start(const KroPixelFormat& format, std::string& error) override {
        format_ = format;
        // Later code casts the width to std::size_t, where a negative value would turn into a huge
        // count.
        if (format.width <= 0 || format.height <= 0 || ExpectedRowBytes(format) != format.rowBytes) {
            error = "rows of " + std::to_string(format.rowBytes) + " bytes do not fit the format";
            return false;
        }
        colors_ = DeliveredPalette(format);
        layout_ = LayoutFor(format, colors_);
        if (!layout_.tupleType) {
            error = "pixel type " + std::to_string(format.pixelType) + " with " +
                    std::to_string(format.componentsPerPixel) + " components cannot be stored in PAM";
            return false;
        }
        const std::string header = "P7\nWIDTH " + std::to_string(format.width) + "\nHEIGHT " +
                                   std::to_string(format.height) + "\nDEPTH " + std::to_string(layout_.depth) +
                                   "\nMAXVAL " + std::to_string(layout_.maxval) + "\nTUPLTYPE " + layout_.tupleType +
                                   "\nENDHDR\n";
        // The conversions write into scratch_ unchecked, so it must hold one whole output row.
        // WriteRow also takes its size as the number of bytes to write.
        scratch_.resize(layout_.bytesPerRow);
        return Put(header.data(), header.size(), error);
    }

    bool WriteRow(const std::uint8_t* row, std::string& error) override {
        if (layout_.conversion == Conversion::Copy) return Put(row, layout_.bytesPerRow, error);
        switch (layout_.conversion) {
        case Conversion::UnpackBits: UnpackBits(row); break;
        case Conversion::IndexesToBits:
            // Stepping one byte per pixel is right here: IndexedLayout picks this conversion only
            // without alpha, which leaves a component count of 1.
            for (std::size_t x = 0; x < width(); ++x) scratch_[x] = row[x] == 0 ? 0 : 1;
            break;
        case Conversion::IndexesToGray: IndexesToGray(row); break;
        case Conversion::IndexesToRgb: IndexesToRgb(row); break;
        case Conversion::Swap16: Swap16(row); break;
        case Conversion::KeepFirst: KeepFirst(row); break;
        case Conversion::Copy: break;
        }
        return Put(scratch_.data(), scratch_.size(), error);
    }

    // PAM has no trailer after the last row, so nothing is left to write.
    bool Finish(std::string&) override { return true; }

private:
    std::size_t width() const { return static_cast<std::size_t>(format_.width); }
    std::size_t components() const { return static_cast<std::size_t>(format_.componentsPerPixel); }

    // An index past the palette is shown as its own gray level.
    Color ColorOf(std::uint8_t index) const { return index < colors_.size() ? colors_[index] : Color{index, index, index}; }

    void UnpackBits(const std::uint8_t* row) {
        // The leftmost pixel is the top bit: pixel 10 is in row[1] (10 >> 3) at shift 7 - 2 = 5.
        for (std::size_t x = 0; x < width(); ++x) scratch_[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 1;
    }

    void IndexesToGray(const std::uint8_t* row) {
        const std::size_t depth = static_cast<std::size_t>(layout_.depth);
        for (std::size_t x = 0; x < width(); ++x) {
            const std::uint8_t* pixel = row + x * components();
            // One channel stands for the colour: this conversion is chosen only for all-gray
            // palettes, and an index past the palette has equal channels as well.
            scratch_[x * depth] = ColorOf(pixel[0])[0];
            if (depth == 2) scratch_[x * 2 + 1] = pixel[1];
        }
    }

    void IndexesToRgb(const std::uint8_t* row) {
        const std::size_t depth = static_cast<std::size_t>(layout_.depth);
        for (std::size_t x = 0; x < width(); ++x) {
            const std::uint8_t* pixel = row + x * components();
            std::memcpy(&scratch_[x * depth], ColorOf(pixel[0]).data(), 3);
            if (depth == 4) scratch_[x * 4 + 3] = pixel[1];
        }
    }

    void KeepFirst(const std::uint8_t* row) {
        const std::size_t kept = static_cast<std::size_t>(layout_.depth);
        // Reading steps by the delivered component count, writing by the kept one: with six
        // components, pixel 1 is copied from row + 6 to offset 5 of scratch_.
        for (std::size_t x = 0; x < width(); ++x) std::memcpy(&scratch_[x * kept], row + x * components(), kept);
    }

    // The module hands 16-bit samples in the machine's order; PAM wants them big-endian.
    void Swap16(const std::uint8_t* row) {
        const std::size_t kept = static_cast<std::size_t>(layout_.depth);
        std::uint8_t* out = scratch_.data();
        for (std::size_t x = 0; x < width(); ++x) {
            const std::uint8_t* pixel = row + x * components() * 2;
            for (std::size_t c = 0; c < kept; ++c) {
                std::uint16_t sample;
                // Shifting the loaded value gives the high byte first on any machine: 0x1234 goes
                // out as 0x12, 0x34. The memcpy does not need row to be aligned.
                std::memcpy(&sample, pixel + c * 2, 2);
                *out++ = static_cast<std::uint8_t>(sample >> 8);
                *out++ = static_cast<std::uint8_t>(sample & 0xFF);
            }
        }
    }

    bool Put(const void* data, std::size_t size, std::string& error) {
        // A short write counts as failure, though part of the data may already be out.
        if (size != 0 && std::fwrite(data, 1, size, stream_) != size) {
            error = "write failed";
            return false;
        }
        return true;
    }

    // Not closed by this class; it has to stay open while rows are written.
    std::FILE* stream_;
    KroPixelFormat format_{};
    std::vector<Color> colors_;
    PamLayout layout_;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace

std::unique_ptr<ImageWriter> MakePamWriter(std::FILE* stream) { return std::make_unique<PamWriter>(stream); }

}  // namespace psd30
