// One table describes each colour mode the pixel output delivers: the images
// it can hold, its colour channels, its native pixel type, its palette, and the
// types offered to the receptor. The format choice, the channel plan and the
// format adjustment all read it, so that they cannot disagree.
#pragma once

#include <cstdint>

#include "host/KroRecords.h"

// What the format choice knows of the image when it consults the table.
struct ImageFacts {
    std::int32_t channels = 0;   // colour (and alpha) channels of the image
    std::int32_t fullCount = 0;  // every channel entry, a layer's user mask included
    std::int16_t depth = 8;
    bool offerAlpha = false;     // a layer whose transparency is protected
};

struct NativeType {
    std::int32_t type = kPixelType_RGB24;
    std::int32_t components = 0;
    std::int16_t bits = 8;
    std::int32_t bytesPerComponent = 1;
};

enum class PaletteSource : std::uint8_t {
    kNone,
    kGrayRamp,   // a gray ramp put in place of the colour table (gray and duotone)
    kFileTable,  // the file's own colour table (indexed)
};

struct PixelTypeOffer {
    std::int32_t types[4] = {};
    std::int32_t count = 0;
};

struct ColorModeRule {
    std::uint32_t mode;
    std::int32_t colourChannels;  // channels that carry colour, the least an image has
    bool inks;                    // samples are ink amounts (255: none), inverted when stored
    bool (*depthAllowed)(std::int16_t depth);
    NativeType (*native)(const ImageFacts& image);
    PaletteSource palette;
    PixelTypeOffer (*offer)(const ImageFacts& image, std::int32_t nativeType);
    bool lab = false;             // L, a, b samples delivered as R, G, B (stored as RGB, converted per pixel)
    std::int32_t maximumComponent = -1;  // a colour component no channel fills, held at the maximum
    bool layerImages = true;      // whether layers' images are offered
};

// The rule of the file's colour mode under its dialect, or null for a mode
// the pixel output cannot deliver (in the Photoshop 3.0 dialect: multichannel,
// Lab and unknown modes).
struct PS30FileDescription;
const ColorModeRule* ColorModeRuleFor(const PS30FileDescription& file);
