/*
 * Chooses an image's colour statement from the delivered pixel type first, then the document's
 * header values, and last its profile.
 */
#include "cli/export/DocumentColour.h"

#include "host/KroRecords.h"

namespace psd30 {
namespace {

// Header colour modes.
constexpr std::int32_t kModeCmyk = 4;
constexpr std::int32_t kModeMultichannel = 7;
constexpr std::int32_t kModeLab = 9;
constexpr std::int32_t kFloatDepth = 32;
constexpr std::int32_t kMultichannelReadAsCmyk = 4;

}  // namespace

bool DeliveredAsSrgb(const DocumentColour& document) {
    // Depth 32 decides alone, whatever the mode; a multichannel document of three channels does
    // not count as converted.
    return document.depth == kFloatDepth || document.colorMode == kModeCmyk || document.colorMode == kModeLab ||
           (document.colorMode == kModeMultichannel && document.channels >= kMultichannelReadAsCmyk);
}

ImageColour ColourOfImage(const DocumentColour& document, std::int32_t pixelType) {
    if (pixelType == kPixelType_CMYK) return {};  // delivered as stored: neither sRGB nor a profile PNG can say
    if (DeliveredAsSrgb(document)) return {ImageColour::Kind::Srgb, nullptr};
    if (document.profile) return {ImageColour::Kind::Profile, document.profile};
    // Without a profile the image gets the default statement.
    return {};
}

}  // namespace psd30
