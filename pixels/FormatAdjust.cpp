// AdjustFormat: fits the pixel format to the type the receptor chose and sets
// storeFlags, the conversion the pixel output applies.
#include <algorithm>
#include <limits>

#include "document/PS30Document.h"

namespace {

struct Conversion {
    std::int16_t components;  // 0: as the native format has them
    std::int16_t bits;        // 0: as the native format has them
    std::uint32_t flags;
};

// The conversions from a native type to a chosen one. Type 1 always carries
// four components; an alpha that no channel supplies is opaque.
bool FindConversion(std::int32_t native, std::int32_t chosen, Conversion* conversion) {
    switch (chosen) {
    case kPixelType_RGB24:
        switch (native) {
        case kPixelType_RGBA32: *conversion = {3, 0, kStore_DropSurplus}; return true;
        case kPixelType_Indexed8: *conversion = {3, 0, kStore_ExpandRGB}; return true;
        case kPixelType_IndexedAlpha: *conversion = {3, 0, kStore_ExpandRGB | kStore_DropSurplus}; return true;
        case kPixelType_CMYK: *conversion = {3, 0, kStore_CMYKToRGB}; return true;
        case kPixelType_RGB48: *conversion = {3, 8, kStore_HighByte | kStore_DropSurplus}; return true;
        case kPixelType_Bits1: *conversion = {3, 8, kStore_BitsToRGB}; return true;
        default: return false;
        }
    case kPixelType_RGBA32:
        switch (native) {
        case kPixelType_RGB24:
        case kPixelType_RGBA32: *conversion = {4, 8, 0}; return true;
        case kPixelType_Indexed8:
        case kPixelType_IndexedAlpha: *conversion = {4, 0, kStore_ExpandRGBA}; return true;
        case kPixelType_CMYK: *conversion = {4, 0, kStore_CMYKToRGB}; return true;
        case kPixelType_RGB48: *conversion = {4, 8, kStore_HighByte}; return true;
        case kPixelType_Bits1: *conversion = {4, 8, kStore_BitsToRGB}; return true;
        default: return false;
        }
    case kPixelType_Indexed8:
        switch (native) {
        case kPixelType_IndexedAlpha: *conversion = {1, 0, kStore_DropSurplus}; return true;
        case kPixelType_Bits1: *conversion = {1, 8, 0}; return true;
        default: return false;
        }
    default:
        return false;
    }
}

// Components of the native layout as the pixel output delivers it: a gray or
// duotone layer's user mask is folded into its alpha and is no component of
// its own; a bitmap's row is one packed component.
std::int16_t NativeComponents(const CPS30Document& document, std::int32_t native, std::int16_t components) {
    if (native == kPixelType_Bits1) return 1;
    const bool grayLike = document.colorMode == kMode_Grayscale || document.colorMode == kMode_Duotone;
    if (grayLike && document.currentLayer >= 0 && document.currentLayer < document.layerCount)
        return document.layers[document.currentLayer].colorChannelCount;
    return components;
}

void SetBlackAndWhitePalette(KroPixelFormat* format) {
    format->paletteCount = 2;
    format->paletteCapacity = kKroPaletteCapacity;
    format->palette[0] = KroColorEntry{0, 0, 0, 0};
    std::fill(format->palette + 1, format->palette + kKroPaletteCapacity, KroColorEntry{0, 65535, 65535, 65535});
}

// Bytes of one delivered row: packed bits for a 1-bit component, otherwise
// whole bytes per component. Sizes past 32 bits stay at the largest value, which
// no buffer can match, so the transfer fails as an allocation failure.
std::int32_t TruthfulRowBytes(const KroPixelFormat& format) {
    const std::int64_t w = std::max(format.width, 0);
    std::int64_t bytes = 0;
    if (format.bitsPerComponent == 1) bytes = (w + 7) / 8;
    else bytes = w * std::max<std::int16_t>(format.componentsPerPixel, 0) * (format.bitsPerComponent == 16 ? 2 : 1);
    return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t CPS30Document::AdjustFormat(std::int32_t chosen, KroPixelFormat* format) {
    storeFlags = 0;
    const std::int32_t native = format->pixelType;
    Conversion conversion{};
    if (FindConversion(native, chosen, &conversion)) {
        storeFlags = conversion.flags;
        format->componentsPerPixel = conversion.components;
        if (conversion.bits) format->bitsPerComponent = conversion.bits;
        if (native == kPixelType_Bits1 && chosen == kPixelType_Indexed8) SetBlackAndWhitePalette(format);
    } else {
        format->componentsPerPixel = NativeComponents(*this, native, format->componentsPerPixel);
    }
    format->pixelType = chosen;
    format->rowBytes = TruthfulRowBytes(*format);
    return format->rowBytes;
}
