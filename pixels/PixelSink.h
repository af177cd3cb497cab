// The pixel buffer while a transfer fills it: interleaved pixels of
// `components` components of `componentBytes` bytes, rows back to back from
// image row firstRow on (the band being decoded, or the whole image). Rows are
// prepared (cleared, alpha set opaque) lazily, just before their first write, so
// that a file claiming a huge image fails at its first missing row without the
// whole buffer being touched.
#pragma once

#include <cstddef>
#include <cstdint>


struct PixelSink {
    std::uint8_t* base = nullptr;
    std::int32_t width = 0;           // pixels per row
    std::int32_t height = 0;          // rows of the image
    std::int32_t firstRow = 0;        // the image row at base
    std::int32_t components = 0;      // components per pixel
    std::int32_t componentBytes = 1;  // 1, or 2 for machine-order 16-bit components
    const std::uint8_t* colorTable = nullptr;  // 256 RGB triples, for the expanding stores

    bool clearRows = true;            // some component is left unwritten by every channel
    std::int32_t opaqueComponent = -1;  // an alpha component no channel fills, or -1
    std::int32_t preparedRows = 0;    // rows firstRow .. preparedRows - 1 are prepared

    std::size_t PixelBytes() const { return static_cast<std::size_t>(components) * componentBytes; }
    std::size_t RowBytes() const { return PixelBytes() * static_cast<std::size_t>(width); }
    std::uint8_t* Row(std::int32_t row) const {
        return base + static_cast<std::size_t>(row - firstRow) * RowBytes();
    }
    // The buffer holds image rows from `row` on, none prepared yet.
    void BeginBand(std::int32_t row) {
        firstRow = row;
        preparedRows = row;
    }

    // Prepares every row up to and including `row` that is not prepared yet.
    void PrepareThrough(std::int32_t row) {
        if (row >= preparedRows) PrepareRows(row + 1);
    }
    void PrepareRows(std::int32_t endRow);
};

