// How the pixel buffer of one transfer is laid out, derived from the adjusted
// pixel format and its conversion: the rows it holds are the rows the receptor gets.
#pragma once

#include <cstdint>

#include "document/PS30Document.h"

struct OutputLayout {
    StoreBranch branch = StoreBranch::kNative;
    std::int32_t components = 0;      // components per buffer pixel
    std::int32_t componentBytes = 1;  // 2 for 16-bit samples in the machine's order
    std::int32_t alphaComponent = -1; // where transparency and user masks go, or -1: dropped
    bool packBits = false;            // delivered rows hold one bit per pixel
    std::int64_t decodeRowBytes = 0;  // bytes of one buffer row while channels are stored
    std::int64_t deliveredRowBytes = 0;
};

// True when one of the layer's first 32 channels is its transparency channel.
bool LayerHasTransparency(const PS30Layer& layer);

// The layout of image `image` (kCompositeImage or a layer index) of width w
// delivered in `format` (after AdjustFormat).
OutputLayout DeliveredLayout(const CPS30Document& document, std::int32_t image, const KroPixelFormat& format,
                             const StoreConversion& conversion, std::int64_t w);
