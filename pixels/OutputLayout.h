// How the pixel buffer of one transfer is laid out, derived from the adjusted
// pixel format and its conversion: the rows it holds are the rows the receptor gets.
#pragma once

#include <cstdint>

#include "document/PS30Document.h"
#include "pixels/StoreConversion.h"

struct OutputLayout {
    StoreBranch branch = StoreBranch::kNative;
    std::int32_t components = 0;      // components per buffer pixel
    std::int32_t componentBytes = 1;  // 2 for 16-bit samples in the machine's order
    std::int32_t alphaComponent = -1; // where transparency and user masks go, or -1: dropped
    std::int32_t maximumComponent = -1;  // a colour component no channel fills, held at the maximum
    bool packBits = false;            // delivered rows hold one bit per pixel
    bool highBytes = false;           // 16-bit buffer components delivered as their high bytes
    bool labToRgb = false;            // components 0 to 2 hold L, a, b until the row is complete
    // Un-matting from white once the row is complete: components 0 ..
    // unmatteAlpha - 1 by component unmatteAlpha (-1: none), ink amounts
    // (255 - stored) when unmatteInks is set.
    std::int32_t unmatteAlpha = -1;
    bool unmatteInks = false;
    // CMYK and its transparency stored as the file holds them (five
    // components), un-matted, multiplied and packed into RGBA once the row is
    // complete: the delivered rows have four components.
    bool inksToRgba = false;
    // 32-bit colours un-matted on their linear values as they are read, by the
    // float alpha of composite channel unmatteFloatAlpha (-1: none).
    std::int32_t unmatteFloatAlpha = -1;
    bool multiplyBlack = false;       // CMYK inks multiplied by the black (else folded with it into white)
    std::int32_t transparentIndex = -1;  // the palette index whose alpha is 0 when indexes expand to RGBA
    bool storedInks = false;          // inks are not inverted as they are read
    bool grayLevels = false;          // gray levels copied into components 0 to 2 (their ramp is the identity)
    std::int64_t decodeRowBytes = 0;  // bytes of one buffer row while channels are stored
    std::int64_t deliveredRowBytes = 0;
};

// True when one of the layer's first 32 channels is its transparency channel.
bool LayerHasTransparency(const PS30Layer& layer);

// The layout of image `image` (kCompositeImage or a layer index) of width w
// delivered in `format` (after AdjustFormat).
OutputLayout DeliveredLayout(const CPS30Document& document, std::int32_t image, const KroPixelFormat& format,
                             const StoreConversion& conversion, std::int64_t w);
