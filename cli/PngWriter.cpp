/*
 * Encodes images as PNG through libpng, one row at a time. Start picks the colour type, bit depth
 * and row layout from the pixel format and writes the header; each WriteRow then converts a row,
 * if its layout needs it, and passes it on; Finish writes the end of the file. The calls must come
 * in that order, as the later ones use the libpng state that Start makes. libpng reports errors by
 * jumping, so each group of its calls sits in a small function that turns the jump into false, and
 * Failed supplies the message.
 */
#include "cli/PngWriter.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace psd30 {
namespace {

// How delivered rows become PNG rows.
enum class Layout {
    Direct,         // the row is already a PNG row (RGB8, RGBA8, 1-bit)
    PackedIndexes,  // one index byte per pixel, packed to 1, 2 or 4 bits
    ExpandIndexes,  // index and further channels → RGBA8 through the palette
    Swap16,         // 16-bit samples in machine order → big-endian, first four components at most
};

// PNG palettes allow 1, 2, 4 or 8 bits per index: 4 entries fit 2 bits, while 5 already need 4.
int PaletteBitDepth(std::int32_t paletteCount) {
    if (paletteCount <= 2) return 1;
    if (paletteCount <= 4) return 2;
    if (paletteCount <= 16) return 4;
    return 8;
}

// Narrows a 16-bit colour value to 8 bits by dropping the low byte: 0x80FF becomes 0x80.
png_byte HighByte(std::uint16_t value) { return static_cast<png_byte>(value >> 8); }

// Holds the libpng structures from Start until destruction and uses the stream without closing it,
// so the stream must stay open until the writer has finished. libpng keeps a pointer to this
// object for error reports.
class PngWriter final : public ImageWriter {
public:
    PngWriter(std::FILE* stream, const ImageWriterOptions& options)
        : stream_(stream), level_(options.level), offset_(options.offset) {}
    // Also runs after a Start that failed early; libpng accepts pointers that are still null.
    ~PngWriter() override { png_destroy_write_struct(&png_, &info_); }

    // The format is checked before libpng is set up, so an unsupported image is refused before
    // anything reaches the stream.
    bool Start(const KroPixelFormat& format, std::string& error) override {
        format_ = format;
        if (!ChooseLayout(error)) return false;
        // Passing this as the error pointer is how the static OnError finds the writer again.
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngWriter::OnError, &PngWriter::OnWarning);
        if (png_) info_ = png_create_info_struct(png_);
        if (!png_ || !info_) {
            error = "out of memory";
            return false;
        }
        if (!WriteHeader()) return Failed(error);
        return true;
    }

    bool WriteRow(const std::uint8_t* row, std::string& error) override {
        // Converted before the jump target is set, so WritePngRow holds nothing but a plain
        // pointer when libpng jumps.
        const png_byte* pngRow = ConvertRow(row);
        if (!WritePngRow(pngRow)) return Failed(error);
        return true;
    }

    bool Finish(std::string& error) override {
        if (!WriteEnd()) return Failed(error);
        return true;
    }

private:
    // Sets colorType_, bitDepth_ and layout_ together; the header, the scratch size and the
    // converters all rely on their agreeing. A case whose component count does not fit breaks out
    // to the shared message at the end.
    bool ChooseLayout(std::string& error) {
        const std::int32_t components = format_.componentsPerPixel;
        // The converters step through a row by width and component count alone, so a row size that
        // disagrees with the format is refused before any row is read.
        if (format_.width <= 0 || format_.height <= 0 || ExpectedRowBytes(format_) != format_.rowBytes) {
            error = "rows of " + std::to_string(format_.rowBytes) + " bytes do not fit the format";
            return false;
        }
        bitDepth_ = 8;
        switch (format_.pixelType) {
        case kPixelType_RGB24:
            if (components != 3) break;
            colorType_ = PNG_COLOR_TYPE_RGB;
            layout_ = Layout::Direct;
            return true;
        case kPixelType_RGBA32:
            if (components != 4) break;
            colorType_ = PNG_COLOR_TYPE_RGB_ALPHA;
            layout_ = Layout::Direct;
            return true;
        case kPixelType_Indexed8:
            if (components != 1) break;
            colorType_ = PNG_COLOR_TYPE_PALETTE;
            bitDepth_ = PaletteBitDepth(format_.paletteCount);
            // At 8 bits an index already fills its byte, so only smaller depths need packing.
            layout_ = bitDepth_ == 8 ? Layout::Direct : Layout::PackedIndexes;
            return true;
        case kPixelType_IndexedAlpha:
            // Further channels are accepted, but ExpandIndexes uses only the first of them, as
            // alpha.
            if (components < 1) break;
            colorType_ = PNG_COLOR_TYPE_RGB_ALPHA;
            layout_ = Layout::ExpandIndexes;
            return true;
        case kPixelType_RGB48:
            if (components < 3) break;
            // Three components give RGB; four or more give RGBA, and Swap16 drops what follows the
            // fourth.
            colorType_ = components == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
            bitDepth_ = 16;
            layout_ = Layout::Swap16;
            return true;
        case kPixelType_Bits1:
            // Stored as a two-colour palette rather than as grey, so the bits can go out unchanged
            // and Palette decides which value is black.
            colorType_ = PNG_COLOR_TYPE_PALETTE;
            bitDepth_ = 1;
            layout_ = Layout::Direct;
            return true;
        case kPixelType_CMYK:
            error = "CMYK pixels cannot be stored in PNG";
            return false;
        default: break;
        }
        error = "pixel type " + std::to_string(format_.pixelType) + " with " + std::to_string(components) +
                " components cannot be stored in PNG";
        return false;
    }

    // The entries for the PLTE chunk. bitDepth_ must be chosen already, because it sets how many
    // there are.
    std::vector<png_color> Palette() const {
        std::vector<png_color> palette;
        if (format_.pixelType == kPixelType_Bits1) {
            // A set bit is black, as the file stores it.
            palette = {png_color{255, 255, 255}, png_color{0, 0, 0}};
            return palette;
        }
        const std::int32_t count = std::clamp<std::int32_t>(format_.paletteCount, 0, kKroPaletteCapacity);
        for (std::int32_t i = 0; i < count; ++i) {
            const KroColorEntry& entry = format_.palette[i];
            palette.push_back(png_color{HighByte(entry.red), HighByte(entry.green), HighByte(entry.blue)});
        }
        // Every index the bit depth can hold must name an entry.
        const std::size_t needed = std::size_t{1} << bitDepth_;
        // Five entries at 4 bits are padded to 16 with eleven copies of the last, so an index past
        // the palette shows the last colour; an empty palette is filled with black.
        const png_color filler = palette.empty() ? png_color{0, 0, 0} : palette.back();
        palette.resize(needed, filler);
        return palette;
    }

    // Everything that must stand in the file before the pixels is set here, ending with
    // png_write_info.
    bool WriteHeader() {
        const std::vector<png_color> palette = colorType_ == PNG_COLOR_TYPE_PALETTE ? Palette() : std::vector<png_color>{};
        // Sized once for all rows; the converters write into it without checking bounds, so it
        // must match PngRowBytes.
        if (layout_ != Layout::Direct) scratch_.resize(PngRowBytes());
        // Objects with destructors are made above: longjmp leaves only this frame's plain values.
        if (setjmp(png_jmpbuf(png_))) return false;
        png_init_io(png_, stream_);
        png_set_compression_level(png_, level_);
        // Level 0 stores; filtering would only cost time there.
        if (level_ == 0) png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        // Must come before the palette, whose allowed length libpng judges by the colour type and
        // bit depth given here.
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(format_.width), static_cast<png_uint_32>(format_.height),
                     bitDepth_, colorType_, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        if (!palette.empty()) png_set_PLTE(png_, info_, palette.data(), static_cast<int>(palette.size()));
        // A resolution that is zero or negative in either direction is left out, so the file makes
        // no claim about its size in print.
        if (format_.xResolution > 0 && format_.yResolution > 0) {
            png_set_pHYs(png_, info_, PixelsPerMetre(format_.xResolution), PixelsPerMetre(format_.yResolution),
                         PNG_RESOLUTION_METER);
        }
        if (offset_) png_set_oFFs(png_, info_, offset_->x, offset_->y, PNG_OFFSET_PIXEL);
        png_write_info(png_, info_);
        return true;
    }

    // An inch is 0.0254 metres: 72 pixels per inch give 2834.6, rounded to 2835.
    static png_uint_32 PixelsPerMetre(std::int32_t pixelsPerInch) {
        return static_cast<png_uint_32>(std::lround(pixelsPerInch / 0.0254));
    }

    std::size_t PngRowBytes() const {
        const std::size_t width = static_cast<std::size_t>(format_.width);
        switch (layout_) {
        // Rounds up to whole bytes: 5 pixels at 2 bits are 10 bits, and (10 + 7) / 8 gives 2
        // bytes.
        case Layout::PackedIndexes: return (width * static_cast<std::size_t>(bitDepth_) + 7) / 8;
        case Layout::ExpandIndexes: return width * 4;
        case Layout::Swap16: return width * (colorType_ == PNG_COLOR_TYPE_RGB ? 3 : 4) * 2;
        case Layout::Direct: break;
        }
        return static_cast<std::size_t>(format_.rowBytes);
    }

    // The result is either the caller's own row or scratch_, which the next row overwrites, so it
    // must be written out before the next call.
    const png_byte* ConvertRow(const std::uint8_t* row) {
        switch (layout_) {
        case Layout::Direct: return row;
        case Layout::PackedIndexes: PackIndexes(row); break;
        case Layout::ExpandIndexes: ExpandIndexes(row); break;
        case Layout::Swap16: Swap16(row); break;
        }
        return scratch_.data();
    }

    // Fills each byte from its high bits, as PNG wants the leftmost pixel there. At 2 bits a byte
    // takes four pixels, with shifts 6, 4, 2 and 0; pixel 5 lands in byte 1 with shift 4.
    void PackIndexes(const std::uint8_t* row) {
        // The pixels are combined with OR, so bits left from the row before must be cleared first.
        std::fill(scratch_.begin(), scratch_.end(), 0);
        const int perByte = 8 / bitDepth_;
        const unsigned top = (1u << bitDepth_) - 1;
        for (std::int32_t x = 0; x < format_.width; ++x) {
            // A larger index would spill over into the bits of its neighbours; it is held at the
            // highest value the depth can express.
            const unsigned index = std::min<unsigned>(row[x], top);
            const int shift = 8 - bitDepth_ * (x % perByte + 1);
            scratch_[static_cast<std::size_t>(x / perByte)] |= static_cast<png_byte>(index << shift);
        }
    }

    void ExpandIndexes(const std::uint8_t* row) {
        const std::size_t components = static_cast<std::size_t>(format_.componentsPerPixel);
        const std::int32_t count = std::clamp<std::int32_t>(format_.paletteCount, 0, kKroPaletteCapacity);
        for (std::size_t x = 0; x < static_cast<std::size_t>(format_.width); ++x) {
            const std::uint8_t* pixel = row + x * components;
            png_byte* out = scratch_.data() + x * 4;
            const std::int32_t index = pixel[0];
            // An index without a palette entry becomes a grey of its own value, so a format with
            // no palette at all comes out as a grey image.
            if (index < count) {
                const KroColorEntry& entry = format_.palette[index];
                out[0] = HighByte(entry.red);
                out[1] = HighByte(entry.green);
                out[2] = HighByte(entry.blue);
            } else {
                out[0] = out[1] = out[2] = static_cast<png_byte>(index);
            }
            // The second component is taken as alpha; with the index alone the pixel is opaque.
            out[3] = components >= 2 ? pixel[1] : 255;
        }
    }

    void Swap16(const std::uint8_t* row) {
        const std::size_t components = static_cast<std::size_t>(format_.componentsPerPixel);
        // At least this many components are present, because ChooseLayout refuses RGB48 with fewer
        // than three and picks RGB only for exactly three.
        const std::size_t kept = colorType_ == PNG_COLOR_TYPE_RGB ? 3 : 4;
        png_byte* out = scratch_.data();
        for (std::size_t x = 0; x < static_cast<std::size_t>(format_.width); ++x) {
            // The input advances by all components while out advances by the kept ones: with five
            // components, 10 bytes are read past and 8 written.
            const std::uint8_t* pixel = row + x * components * 2;
            for (std::size_t c = 0; c < kept; ++c) {
                std::uint16_t sample;
                // Copied rather than read through a cast pointer, since the row need not be
                // aligned for 16-bit access. The shifts below then give big-endian bytes whatever
                // the machine's order.
                std::memcpy(&sample, pixel + c * 2, 2);
                *out++ = static_cast<png_byte>(sample >> 8);
                *out++ = static_cast<png_byte>(sample & 0xFF);
            }
        }
    }

    bool WritePngRow(const png_byte* row) {
        // A jump target is valid only while the function that set it is running, so the one from
        // WriteHeader cannot serve here and every entry into libpng sets its own.
        if (setjmp(png_jmpbuf(png_))) return false;
        png_write_row(png_, row);
        return true;
    }

    bool WriteEnd() {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_write_end(png_, info_);
        return true;
    }

    // Returns false so that callers can fill in the error and leave in one statement; the general
    // text serves when OnError stored none.
    bool Failed(std::string& error) {
        error = message_[0] ? message_ : "PNG encoding failed";
        return false;
    }

    // libpng requires that this never returns: it keeps the message, cut to 255 characters if
    // longer, and jumps to the most recent setjmp, where the calling function returns false.
    static void OnError(png_structp png, png_const_charp message) {
        auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
        std::snprintf(self->message_, sizeof self->message_, "%s", message ? message : "PNG encoding failed");
        png_longjmp(png, 1);
    }
    // Replaces libpng's default handler, which would print warnings to standard error.
    static void OnWarning(png_structp, png_const_charp) {}

    std::FILE* stream_;
    int level_;
    std::optional<ImageOffset> offset_;
    KroPixelFormat format_{};
    Layout layout_ = Layout::Direct;
    int colorType_ = PNG_COLOR_TYPE_RGB;
    int bitDepth_ = 8;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    // Holds one converted row; stays empty for Direct.
    std::vector<png_byte> scratch_;
    // A fixed array, so that recording an error needs no allocation just before the jump.
    char message_[256] = {};
};

}  // namespace

bool PngAvailable() { return true; }

std::unique_ptr<ImageWriter> MakePngWriter(std::FILE* stream, const ImageWriterOptions& options) {
    return std::make_unique<PngWriter>(stream, options);
}

}  // namespace psd30
