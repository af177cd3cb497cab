// AdjustFormat: fits the pixel format to the type the receptor chose and
// gives the conversion the pixel output applies.
#include <algorithm>
#include <array>
#include <limits>

#include "document/PS30Document.h"
#include "pixels/ColorModes.h"
#include "pixels/FormatAdjust.h"

namespace {

// One conversion from a native type to a chosen one: the delivered components
// and bits (0: as the native format has them), the flags reported, and the
// path the colour channels take. Type 1 always carries four components; an
// alpha that no channel supplies is opaque. A pair without a row is delivered
// as the native type has it. Adding a conversion is a row here
// (and, for a new path, a store kernel in ChannelStore.cpp).
struct Conversion {
    std::int32_t native;
    std::int32_t chosen;
    std::int16_t components;
    std::int16_t bits;
    std::uint32_t flags;
    StoreBranch branch;
};

constexpr std::array<Conversion, 15> kConversions{{
    {kPixelType_RGBA32, kPixelType_RGB24, 3, 0, kStore_DropSurplus, StoreBranch::kNative},
    {kPixelType_Indexed8, kPixelType_RGB24, 3, 0, kStore_ExpandRGB, StoreBranch::kExpand},
    {kPixelType_IndexedAlpha, kPixelType_RGB24, 3, 0, kStore_ExpandRGB | kStore_DropSurplus, StoreBranch::kExpand},
    {kPixelType_CMYK, kPixelType_RGB24, 3, 0, kStore_CMYKToRGB, StoreBranch::kCMYK},
    {kPixelType_RGB48, kPixelType_RGB24, 3, 8, kStore_HighByte | kStore_DropSurplus, StoreBranch::kNative},
    {kPixelType_Bits1, kPixelType_RGB24, 3, 8, kStore_BitsToRGB, StoreBranch::kBits},
    {kPixelType_RGB24, kPixelType_RGBA32, 4, 8, 0, StoreBranch::kNative},
    {kPixelType_RGBA32, kPixelType_RGBA32, 4, 8, 0, StoreBranch::kNative},
    {kPixelType_Indexed8, kPixelType_RGBA32, 4, 0, kStore_ExpandRGBA, StoreBranch::kExpand},
    {kPixelType_IndexedAlpha, kPixelType_RGBA32, 4, 0, kStore_ExpandRGBA, StoreBranch::kExpand},
    {kPixelType_CMYK, kPixelType_RGBA32, 4, 0, kStore_CMYKToRGB, StoreBranch::kCMYK},
    {kPixelType_RGB48, kPixelType_RGBA32, 4, 8, kStore_HighByte, StoreBranch::kNative},
    {kPixelType_Bits1, kPixelType_RGBA32, 4, 8, kStore_BitsToRGB, StoreBranch::kBits},
    {kPixelType_IndexedAlpha, kPixelType_Indexed8, 1, 0, kStore_DropSurplus, StoreBranch::kNative},
    {kPixelType_Bits1, kPixelType_Indexed8, 1, 8, 0, StoreBranch::kNative},
}};

const Conversion* FindConversion(std::int32_t native, std::int32_t chosen) {
    const auto row = std::find_if(kConversions.begin(), kConversions.end(), [&](const Conversion& c) {
        return c.native == native && c.chosen == chosen;
    });
    return row != kConversions.end() ? &*row : nullptr;
}

// Components of the native layout as the pixel output delivers it: a gray or
// duotone layer's user mask is folded into its alpha and is no component of
// its own; a bitmap's row is one packed component.
std::int16_t NativeComponents(const CPS30Document& document, std::int32_t native, std::int16_t components) {
    if (native == kPixelType_Bits1) return 1;
    const ColorModeRule* rule = ColorModeRuleFor(document.file);
    const bool grayLike = rule != nullptr && rule->palette == PaletteSource::kGrayRamp;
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

StoreConversion AdjustFormat(const CPS30Document& document, std::int32_t chosen, KroPixelFormat* format) {
    StoreConversion conversion;
    const std::int32_t native = format->pixelType;
    if (const Conversion* row = FindConversion(native, chosen)) {
        conversion.storeFlags = row->flags;
        conversion.branch = row->branch;
        format->componentsPerPixel = row->components;
        if (row->bits) format->bitsPerComponent = row->bits;
        if (native == kPixelType_Bits1 && chosen == kPixelType_Indexed8) SetBlackAndWhitePalette(format);
    } else {
        format->componentsPerPixel = NativeComponents(document, native, format->componentsPerPixel);
    }
    format->pixelType = chosen;
    format->rowBytes = TruthfulRowBytes(*format);
    conversion.rules = DecideImageRules(document, document.currentLayer);
    return conversion;
}
