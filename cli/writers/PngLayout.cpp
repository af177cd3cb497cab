/*
 * Works out which PNG image a delivered pixel format becomes, and converts its rows to match.
 * PngLayout::For settles colour type, bit depth, palette, row size and one Conversion, or sets
 * error and returns nothing; ConvertRow then only follows that choice. ConvertRow is const and
 * carries nothing from row to row. Two palettes are kept: colors_ as delivered, for looking up
 * indexes, and palette_, filled up to the bit depth.
 */
#include "cli/writers/PngLayout.h"

#include <algorithm>
#include <cstring>

#include "cli/writers/ImageWriter.h"

namespace psd30 {
namespace {

std::size_t Channels(PngColor color) {
    switch (color) {
    case PngColor::Gray:
    case PngColor::Palette: return 1;
    case PngColor::GrayAlpha: return 2;
    case PngColor::Rgb: return 3;
    case PngColor::RgbAlpha: return 4;
    }
    return 1;
}

// The smallest depth PNG allows for that many entries: 5 colours need 4 bits, as there is no 3-bit
// depth. An empty palette gets 1.
int PaletteBitDepth(std::size_t count) {
    if (count <= 2) return 1;
    if (count <= 4) return 2;
    if (count <= 16) return 4;
    return 8;
}

std::uint8_t HighByte(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }

std::vector<PngPaletteEntry> DeliveredColors(const KroPixelFormat& format) {
    const std::int32_t count = std::clamp<std::int32_t>(format.paletteCount, 0, kKroPaletteCapacity);
    std::vector<PngPaletteEntry> colors;
    for (std::int32_t i = 0; i < count; ++i) {
        const KroColorEntry& entry = format.palette[i];
        colors.push_back({HighByte(entry.red), HighByte(entry.green), HighByte(entry.blue)});
    }
    return colors;
}

// The PNG gray depth whose levels the palette lists in order (entry k =
// k × 255 / (n − 1) for n = 2, 4, 16 or 256 entries), or nothing for any other
// palette.
std::optional<int> GrayRampDepth(const std::vector<PngPaletteEntry>& colors) {
    const std::size_t n = colors.size();
    // For these counts 255 / (n - 1) is whole (255, 85, 17, 1), so four entries must read 0, 85,
    // 170, 255. The index is then itself the PNG gray sample and no palette is needed.
    if (n != 2 && n != 4 && n != 16 && n != 256) return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
        const auto level = static_cast<std::uint8_t>(k * 255 / (n - 1));
        if (colors[k] != PngPaletteEntry{level, level, level}) return std::nullopt;
    }
    return PaletteBitDepth(n);
}

// Also true for an empty palette; GrayOf then returns the index itself as the gray level.
bool AllGray(const std::vector<PngPaletteEntry>& colors) {
    return std::all_of(colors.begin(), colors.end(), [](const PngPaletteEntry& c) { return c[0] == c[1] && c[1] == c[2]; });
}

}  // namespace

std::optional<PngLayout> PngLayout::For(const KroPixelFormat& format, std::string& error) {
    if (format.width <= 0 || format.height <= 0 || ExpectedRowBytes(format) != format.rowBytes) {
        error = "rows of " + std::to_string(format.rowBytes) + " bytes do not fit the format";
        return std::nullopt;
    }
    PngLayout layout;
    layout.width_ = static_cast<std::uint32_t>(format.width);
    layout.height_ = static_cast<std::uint32_t>(format.height);
    layout.deliveredRowBytes_ = static_cast<std::size_t>(format.rowBytes);
    layout.deliveredComponents_ = static_cast<std::size_t>(std::max<std::int16_t>(format.componentsPerPixel, 0));
    layout.colors_ = DeliveredColors(format);
    const std::int32_t components = format.componentsPerPixel;
    // The cases fill in the layout even when the component count is wrong; known is tested once
    // after the switch, and such a layout is dropped.
    bool known = true;
    switch (format.pixelType) {
    case kPixelType_RGB24:
        known = components == 3;
        layout.color_ = PngColor::Rgb;
        break;
    case kPixelType_RGBA32:
        known = components == 4;
        layout.color_ = PngColor::RgbAlpha;
        break;
    case kPixelType_Indexed8:
        known = components == 1;
        if (const std::optional<int> grayDepth = GrayRampDepth(layout.colors_)) {
            layout.color_ = PngColor::Gray;
            layout.bitDepth_ = *grayDepth;
        } else {
            layout.color_ = PngColor::Palette;
            layout.bitDepth_ = PaletteBitDepth(layout.colors_.size());
            // Every index the bit depth can hold must name an entry.
            layout.palette_ = layout.colors_;
            // Five colours get 4 bits and so 16 entries, the last 11 repeating the fifth. An empty
            // palette becomes two black entries.
            const PngPaletteEntry filler = layout.palette_.empty() ? PngPaletteEntry{0, 0, 0} : layout.palette_.back();
            layout.palette_.resize(std::size_t{1} << layout.bitDepth_, filler);
        }
        layout.conversion_ = layout.bitDepth_ == 8 ? Conversion::Copy : Conversion::PackIndexes;
        break;
    case kPixelType_IndexedAlpha:
        known = components >= 1;
        layout.color_ = AllGray(layout.colors_) ? PngColor::GrayAlpha : PngColor::RgbAlpha;
        layout.conversion_ = layout.color_ == PngColor::GrayAlpha ? Conversion::GrayIndexAlpha : Conversion::ExpandIndexes;
        break;
    case kPixelType_RGB48: {
        known = components >= 1;
        constexpr PngColor kByComponents[] = {PngColor::Gray, PngColor::GrayAlpha, PngColor::Rgb, PngColor::RgbAlpha};
        // The clamp keeps the lookup inside the table: a count below 1 is refused later through
        // known, and one above 4 is cut to RgbAlpha.
        layout.color_ = kByComponents[std::clamp(components, 1, 4) - 1];
        layout.bitDepth_ = 16;
        layout.conversion_ = Conversion::Swap16;
        break;
    }
    case kPixelType_Bits1:
        // A set bit is black, as the file stores it; a 1-bit gray PNG needs no palette.
        layout.color_ = PngColor::Gray;
        layout.bitDepth_ = 1;
        layout.conversion_ = Conversion::InvertBits;
        break;
    case kPixelType_CMYK: error = "CMYK pixels cannot be stored in PNG"; return std::nullopt;
    default: known = false; break;
    }
    if (!known) {
        error = "pixel type " + std::to_string(format.pixelType) + " with " + std::to_string(components) +
                " components cannot be stored in PNG";
        return std::nullopt;
    }
    layout.keptComponents_ = Channels(layout.color_);
    // Rows end on a whole byte: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes. Multiplying in 64
    // bits keeps wide images from overflowing.
    const std::uint64_t bits = std::uint64_t{layout.width_} * layout.keptComponents_ * static_cast<unsigned>(layout.bitDepth_);
    layout.rowBytes_ = static_cast<std::size_t>((bits + 7) / 8);
    return layout;
}

std::size_t PngLayout::filterStride() const {
    // PNG filters look back one whole pixel, but at least one byte: 16-bit RgbAlpha gives 8, while
    // 1-bit gray gives 1 / 8 = 0 and is raised to 1.
    return std::max<std::size_t>(1, keptComponents_ * static_cast<unsigned>(bitDepth_) / 8);
}

// out must have room for rowBytes_ bytes, which each conversion fills completely.
void PngLayout::ConvertRow(const std::uint8_t* delivered, std::uint8_t* out) const {
    switch (conversion_) {
    case Conversion::Copy: std::memcpy(out, delivered, rowBytes_); return;
    case Conversion::PackIndexes: PackIndexes(delivered, out); return;
    case Conversion::InvertBits:
        // The unused low bits of the last byte are inverted too; PNG gives them no meaning.
        for (std::size_t i = 0; i < rowBytes_; ++i) out[i] = static_cast<std::uint8_t>(~delivered[i]);
        return;
    case Conversion::ExpandIndexes: ExpandIndexes(delivered, out); return;
    case Conversion::GrayIndexAlpha: GrayIndexAlpha(delivered, out); return;
    case Conversion::Swap16: Swap16(delivered, out); return;
    }
}

void PngLayout::PackIndexes(const std::uint8_t* delivered, std::uint8_t* out) const {
    // Indexes are OR-ed in below, so leftovers in out would show through. This also leaves the
    // padding bits 0.
    std::memset(out, 0, rowBytes_);
    const unsigned depth = static_cast<unsigned>(bitDepth_);
    const unsigned perByte = 8 / depth;
    // An index past the palette (or the gray levels) takes its last entry.
    const unsigned top = (1u << depth) - 1;
    for (std::size_t x = 0; x < width_; ++x) {
        const unsigned index = std::min<unsigned>(delivered[x], top);
        // The leftmost pixel takes the high bits. At depth 2, index 3 of pixel 5 goes to out[1]
        // with shift 8 - 2 × (1 + 1) = 4, as 0x30.
        const unsigned shift = 8 - depth * (static_cast<unsigned>(x % perByte) + 1);
        out[x / perByte] |= static_cast<std::uint8_t>(index << shift);
    }
}

void PngLayout::ExpandIndexes(const std::uint8_t* delivered, std::uint8_t* out) const {
    for (std::size_t x = 0; x < width_; ++x) {
        const std::uint8_t* pixel = delivered + x * deliveredComponents_;
        std::uint8_t* rgba = out + x * 4;
        const std::uint8_t index = pixel[0];
        // An index past the palette is shown as its own gray level.
        const PngPaletteEntry color = index < colors_.size() ? colors_[index] : PngPaletteEntry{index, index, index};
        std::memcpy(rgba, color.data(), 3);
        rgba[3] = deliveredComponents_ >= 2 ? pixel[1] : 255;
    }
}

// The first channel is enough, since GrayIndexAlpha is chosen only for palettes whose entries are
// all gray.
std::uint8_t PngLayout::GrayOf(std::uint8_t index) const { return index < colors_.size() ? colors_[index][0] : index; }

void PngLayout::GrayIndexAlpha(const std::uint8_t* delivered, std::uint8_t* out) const {
    for (std::size_t x = 0; x < width_; ++x) {
        const std::uint8_t* pixel = delivered + x * deliveredComponents_;
        out[x * 2] = GrayOf(pixel[0]);
        out[x * 2 + 1] = deliveredComponents_ >= 2 ? pixel[1] : 255;
    }
}

void PngLayout::Swap16(const std::uint8_t* delivered, std::uint8_t* out) const {
    for (std::size_t x = 0; x < width_; ++x) {
        const std::uint8_t* pixel = delivered + x * deliveredComponents_ * 2;
        // Components past the kept ones are skipped: with five delivered, pixel 1 starts at byte
        // 10 and 8 of its bytes are written. Each sample goes out high byte first, as PNG stores
        // it.
        for (std::size_t c = 0; c < keptComponents_; ++c) {
            std::uint16_t sample;
            std::memcpy(&sample, pixel + c * 2, 2);
            *out++ = static_cast<std::uint8_t>(sample >> 8);
            *out++ = static_cast<std::uint8_t>(sample & 0xFF);
        }
    }
}

}  // namespace psd30
