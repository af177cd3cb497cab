// How a delivered pixel format becomes a PNG image: colour type, bit depth,
// palette, and the conversion of each delivered row into a PNG row (before
// filtering). Gray ramps become gray PNGs, real palettes palette PNGs at the
// smallest depth their count allows, 16-bit samples big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/KroRecords.h"

namespace psd30 {

// PNG colour types.
enum class PngColor : std::uint8_t { Gray = 0, Rgb = 2, Palette = 3, GrayAlpha = 4, RgbAlpha = 6 };

using PngPaletteEntry = std::array<std::uint8_t, 3>;

class PngLayout {
public:
    // Nothing, with the reason in error, when PNG cannot hold the format.
    static std::optional<PngLayout> For(const KroPixelFormat& format, std::string& error);

    PngColor color() const { return color_; }
    int bitDepth() const { return bitDepth_; }
    const std::vector<PngPaletteEntry>& palette() const { return palette_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // Bytes of one PNG row, the filter byte not counted.
    std::size_t rowBytes() const { return rowBytes_; }
    // The distance, in bytes, between a byte and the one its filter looks back to.
    std::size_t filterStride() const;

    // Writes the PNG row (rowBytes() bytes) for one delivered row of format.rowBytes bytes.
    void ConvertRow(const std::uint8_t* delivered, std::uint8_t* out) const;

private:
    enum class Conversion {
        Copy,            // the row is already a PNG row
        PackIndexes,     // one index byte per pixel, packed to 1, 2 or 4 bits
        InvertBits,      // packed bits where a set bit is black → gray, where 0 is black
        ExpandIndexes,   // index and further channels → RGBA through the palette
        GrayIndexAlpha,  // index of a gray palette and further channels → gray and alpha
        Swap16,          // 16-bit samples in machine order → big-endian, the kept components
    };

    void PackIndexes(const std::uint8_t* delivered, std::uint8_t* out) const;
    void ExpandIndexes(const std::uint8_t* delivered, std::uint8_t* out) const;
    void GrayIndexAlpha(const std::uint8_t* delivered, std::uint8_t* out) const;
    void Swap16(const std::uint8_t* delivered, std::uint8_t* out) const;
    std::uint8_t GrayOf(std::uint8_t index) const;

    PngColor color_ = PngColor::Rgb;
    int bitDepth_ = 8;
    Conversion conversion_ = Conversion::Copy;
    std::vector<PngPaletteEntry> palette_;  // written as PLTE (palette images only)
    std::vector<PngPaletteEntry> colors_;   // the delivered palette, for expansions
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::size_t deliveredComponents_ = 0;
    std::size_t keptComponents_ = 0;
    std::size_t rowBytes_ = 0;
    std::size_t deliveredRowBytes_ = 0;
};

}  // namespace psd30
