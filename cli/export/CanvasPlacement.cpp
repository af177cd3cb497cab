/*
 * Turns a layer's rows into a full canvas of rows, passed one at a time to the caller's emit.
 * Start must come first, since it sets the pixel size and both row buffers; then Place takes each
 * layer row from the top, and Finish fills what remains. The two row counters are not reset by
 * Start, so an object serves one image.
 */
#include "cli/export/CanvasPlacement.h"

#include <algorithm>
#include <cstring>

#include "cli/writers/ImageWriter.h"

namespace psd30 {

CanvasPlacement::CanvasPlacement(std::int32_t left, std::int32_t top, std::int32_t canvasWidth,
                                 std::int32_t canvasHeight)
    : left_(left), top_(top), width_(canvasWidth), height_(canvasHeight) {}

std::optional<KroPixelFormat> CanvasPlacement::Start(const KroPixelFormat& layer, std::string& error) {
    const std::int64_t rowBytes = ExpectedRowBytes(layer);
    if (layer.pixelType == kPixelType_Bits1 || layer.width <= 0 || rowBytes <= 0 || rowBytes % layer.width != 0) {
        error = "--canvas cannot place 1-bit pixels; choose another --type";
        return std::nullopt;
    }
    pixelBytes_ = rowBytes / layer.width;
    layerWidth_ = layer.width;
    // Multiplied in 64 bits, so the check against INT32_MAX sees the true size before it is
    // narrowed.
    const std::int64_t canvasRowBytes = pixelBytes_ * width_;
    if (width_ <= 0 || height_ <= 0 || canvasRowBytes > INT32_MAX) {
        error = "the canvas is too large to write as one image";
        return std::nullopt;
    }
    KroPixelFormat canvas = layer;
    canvas.width = width_;
    canvas.height = height_;
    canvas.rowBytes = static_cast<std::int32_t>(canvasRowBytes);
    blank_.assign(static_cast<std::size_t>(canvasRowBytes), 0);
    row_.assign(blank_.size(), 0);
    return canvas;
}

// Emits nothing when canvasRow is negative or already reached, and stops at the canvas's height.
bool CanvasPlacement::EmitBlankRowsUntil(std::int64_t canvasRow, const Emit& emit) {
    for (const std::int64_t end = std::min<std::int64_t>(canvasRow, height_); canvasRow_ < end; ++canvasRow_) {
        if (!emit(blank_.data())) return false;
    }
    return true;
}

bool CanvasPlacement::Place(const std::uint8_t* layerRow, const Emit& emit) {
    // With top -2 the first two layer rows get y -2 and -1 and are dropped; the third becomes
    // canvas row 0.
    const std::int64_t y = top_ + layerRow_++;
    if (!EmitBlankRowsUntil(y, emit)) return false;
    if (y < 0 || y >= height_) return true;  // above or below the canvas
    std::memset(row_.data(), 0, row_.size());
    // The columns both share, in canvas pixels: left -3, layer width 10 and canvas width 5 give 0
    // to 5, read from the layer's pixel 3 on.
    const std::int64_t first = std::max<std::int64_t>(left_, 0);
    const std::int64_t last = std::min<std::int64_t>(left_ + layerWidth_, width_);
    if (first < last) {
        std::memcpy(row_.data() + first * pixelBytes_, layerRow + (first - left_) * pixelBytes_,
                    static_cast<std::size_t>((last - first) * pixelBytes_));
    }
    ++canvasRow_;
    return emit(row_.data());
}

// A layer lying wholly above the canvas leaves every row to be written here.
bool CanvasPlacement::Finish(const Emit& emit) { return EmitBlankRowsUntil(height_, emit); }

}  // namespace psd30
