#include "pixels/ColorModes.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "document/PS30Document.h"

namespace {

PixelTypeOffer Offer(std::initializer_list<std::int32_t> types) {
    PixelTypeOffer offer;
    for (const std::int32_t type : types) offer.types[offer.count++] = type;
    return offer;
}

bool OnlyOneBit(std::int16_t depth) { return depth == 1; }
bool AnyDepth(std::int16_t depth) { return depth == 1 || depth == 8 || depth == 16; }
bool WholeBytes(std::int16_t depth) { return depth == 8 || depth == 16; }
// 32-bit samples exist for gray and RGB documents of the dialects that read them.
bool AnyDepthOrFloats(std::int16_t depth) { return AnyDepth(depth) || depth == 32; }
bool WholeBytesOrFloats(std::int16_t depth) { return WholeBytes(depth) || depth == 32; }

// Only 16-bit (and 32-bit, delivered as 16-bit) RGB keeps 16-bit samples;
// type 1 is always four components.
NativeType RgbNative(const ImageFacts& image) {
    if (image.depth >= 16) return NativeType{kPixelType_RGB48, image.channels, 16, 2};
    return image.channels > 3 ? NativeType{kPixelType_RGBA32, 4} : NativeType{kPixelType_RGB24, 3};
}

PixelTypeOffer RgbOffer(const ImageFacts& image, std::int32_t nativeType) {
    if (nativeType == kPixelType_RGB48)
        return image.channels == 3 ? Offer({kPixelType_RGB48, kPixelType_RGB24})
                                   : Offer({kPixelType_RGB48, kPixelType_RGBA32, kPixelType_RGB24});
    if (nativeType == kPixelType_RGBA32) return Offer({kPixelType_RGBA32, kPixelType_RGB24});
    return Offer({kPixelType_RGB24});
}

// Gray levels (and indexes) with an alpha when the image has more channels;
// the palette holds the colours, so RGB(A) is offered through it.
PixelTypeOffer PaletteOffer(const ImageFacts& image, std::int32_t nativeType) {
    if (nativeType == kPixelType_IndexedAlpha && image.offerAlpha)
        return Offer({kPixelType_IndexedAlpha, kPixelType_RGBA32, kPixelType_Indexed8, kPixelType_RGB24});
    return Offer({kPixelType_Indexed8, kPixelType_RGB24});
}

// Gray levels through a ramp: one component, or the gray and its alpha.
NativeType GrayNative(const ImageFacts& image) {
    return image.fullCount <= 1 ? NativeType{kPixelType_Indexed8, 1}
                                : NativeType{kPixelType_IndexedAlpha, image.channels};
}

constexpr std::array<ColorModeRule, 6> kColorModes{{
    {kMode_Bitmap, 1, false, &OnlyOneBit,
     [](const ImageFacts&) { return NativeType{kPixelType_Bits1, 1, 1, 1}; }, PaletteSource::kNone,
     [](const ImageFacts&, std::int32_t) { return Offer({kPixelType_Indexed8, kPixelType_RGB24}); }},
    // A 1-bit gray image is delivered as one level a byte. The delivered
    // components are the gray and any transparency; a layer's user mask is
    // folded into the alpha, not delivered as a component.
    {kMode_Grayscale, 1, false, &AnyDepthOrFloats,
     &GrayNative, PaletteSource::kGrayRamp, &PaletteOffer},
    {kMode_Duotone, 1, false, &WholeBytes,
     &GrayNative, PaletteSource::kGrayRamp, &PaletteOffer},
    {kMode_Indexed, 1, false, &WholeBytes,
     [](const ImageFacts& image) {
         return NativeType{image.channels == 1 ? kPixelType_Indexed8 : kPixelType_IndexedAlpha, image.channels};
     },
     PaletteSource::kFileTable, &PaletteOffer},
    {kMode_RGB, 3, false, &WholeBytesOrFloats, &RgbNative, PaletteSource::kNone, &RgbOffer},
    {kMode_CMYK, 4, true, &WholeBytes,
     [](const ImageFacts& image) { return NativeType{kPixelType_CMYK, image.channels}; }, PaletteSource::kNone,
     [](const ImageFacts& image, std::int32_t) {
         return image.fullCount > 4 ? Offer({kPixelType_CMYK, kPixelType_RGBA32, kPixelType_RGB24})
                                    : Offer({kPixelType_CMYK, kPixelType_RGB24});
     }},
}};

// Lab is delivered as an RGB document of its depth, converted pixel by pixel.
constexpr ColorModeRule kLabRule{kMode_Lab, 3, false, &WholeBytes, &RgbNative, PaletteSource::kNone, &RgbOffer, true};

// Multichannel documents by their channel count: one plate as gray; two or
// three as R, G, B (the stored plates are inverted inks, which is what a
// screen shows), a missing third plate as no ink; four or more as CMYK. Further
// channels are dropped, and layers' images are not offered.
NativeType ThreePlates(const ImageFacts& image) {
    return image.depth == 16 ? NativeType{kPixelType_RGB48, 3, 16, 2} : NativeType{kPixelType_RGB24, 3};
}
PixelTypeOffer ThreePlatesOffer(const ImageFacts&, std::int32_t nativeType) {
    return nativeType == kPixelType_RGB48 ? Offer({kPixelType_RGB48, kPixelType_RGB24}) : Offer({kPixelType_RGB24});
}
NativeType FourPlates(const ImageFacts&) { return NativeType{kPixelType_CMYK, 4}; }
PixelTypeOffer FourPlatesOffer(const ImageFacts&, std::int32_t) { return Offer({kPixelType_CMYK, kPixelType_RGB24}); }
NativeType OnePlate(const ImageFacts&) { return NativeType{kPixelType_Indexed8, 1}; }
PixelTypeOffer OnePlateOffer(const ImageFacts&, std::int32_t) { return Offer({kPixelType_Indexed8, kPixelType_RGB24}); }

constexpr ColorModeRule kMultichannelRules[] = {
    {kMode_Multichannel, 1, false, &WholeBytes, &OnePlate, PaletteSource::kGrayRamp, &OnePlateOffer, false, -1, false},
    {kMode_Multichannel, 2, false, &WholeBytes, &ThreePlates, PaletteSource::kNone, &ThreePlatesOffer, false, 2, false},
    {kMode_Multichannel, 3, false, &WholeBytes, &ThreePlates, PaletteSource::kNone, &ThreePlatesOffer, false, -1, false},
    {kMode_Multichannel, 4, true, &WholeBytes, &FourPlates, PaletteSource::kNone, &FourPlatesOffer, false, -1, false},
};

// The rule of a colour mode (and channel count) in each dialect, or null for
// one the pixel output cannot deliver.
const ColorModeRule* PS30ColorModeRule(std::uint32_t mode, std::int32_t) {
    for (const ColorModeRule& rule : kColorModes)
        if (rule.mode == mode) return &rule;
    return nullptr;
}

const ColorModeRule* PSDColorModeRule(std::uint32_t mode, std::int32_t channels) {
    if (mode == kMode_Lab) return &kLabRule;
    if (mode == kMode_Multichannel) return channels >= 1 ? &kMultichannelRules[std::min(channels, 4) - 1] : nullptr;
    return PS30ColorModeRule(mode, channels);
}

}  // namespace

const ColorModeRule* ColorModeRuleFor(const PS30FileDescription& file) {
    const std::uint32_t mode = file.header.colorMode;
    const std::int32_t channels = file.header.channelCount;
    return file.dialect.labAndMultichannel ? PSDColorModeRule(mode, channels) : PS30ColorModeRule(mode, channels);
}
