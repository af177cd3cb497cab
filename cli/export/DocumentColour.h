// What an exported image says of its colours. The module delivers a
// document's pixels in the document's own colour space where they are RGB,
// gray, bitmap or a palette; those carry the document's ICC profile. CMYK,
// Lab and 32-bit documents (and multichannel ones of four plates or more,
// read as CMYK) it converts to sRGB: those say sRGB, whatever profile the
// document holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cli/writers/ImageWriter.h"

namespace psd30 {

struct DocumentColour {
    std::int32_t colorMode = -1;  // as the module read the header; -1 unknown
    std::int32_t depth = 0;
    std::int32_t channels = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> profile;  // null: none
};

// Whether the module converts the document's colours to sRGB for delivery.
bool DeliveredAsSrgb(const DocumentColour& document);

// The colour statement of an image of the document delivered as pixelType.
ImageColour ColourOfImage(const DocumentColour& document, std::int32_t pixelType);

}  // namespace psd30
