// --canvas: a layer's rows placed on a document-sized canvas, transparent (all
// bytes zero) outside the layer, and clipped where the layer reaches past
// the canvas. Rows come out top to bottom as soon as they are known, so a
// canvas costs two rows of memory, not a whole image.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/KroRecords.h"

namespace psd30 {

class CanvasPlacement {
public:
    using Emit = std::function<bool(const std::uint8_t* row)>;

    // left, top: the layer's place on the canvas.
    CanvasPlacement(std::int32_t left, std::int32_t top, std::int32_t canvasWidth, std::int32_t canvasHeight);

    // The canvas's format for the layer's delivered one; nothing with the
    // reason when its pixels are not whole bytes (1-bit).
    std::optional<KroPixelFormat> Start(const KroPixelFormat& layer, std::string& error);
    // The layer's next row: emits the canvas rows it completes.
    bool Place(const std::uint8_t* layerRow, const Emit& emit);
    // After the layer's last row: the blank rows below it.
    bool Finish(const Emit& emit);

private:
    bool EmitBlankRowsUntil(std::int64_t canvasRow, const Emit& emit);

    std::int64_t left_;
    std::int64_t top_;
    std::int32_t width_;
    std::int32_t height_;
    std::int64_t pixelBytes_ = 0;
    std::int64_t layerWidth_ = 0;
    std::int64_t layerRow_ = 0;
    std::int64_t canvasRow_ = 0;
    std::vector<std::uint8_t> blank_;
    std::vector<std::uint8_t> row_;
};

}  // namespace psd30
