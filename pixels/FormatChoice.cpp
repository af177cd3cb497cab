// The output format of the image to deliver (the composite image or one
// layer): its native pixel format, with a palette where it has one, and the
// pixel types offered to the receptor. Each format describes the rows the pixel
// output will deliver for it; what no format can describe truthfully is refused.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "document/Failure.h"
#include "document/PS30Document.h"

namespace {

constexpr std::int64_t kLargestRow = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kRampEntries16 = 256;

void Offer(KroPixelTypeCount* count, KroPixelTypeList* list, std::initializer_list<std::int32_t> types) {
    std::copy(types.begin(), types.end(), list->pixelTypes);
    *count = static_cast<KroPixelTypeCount>(types.size());
}

// Whether a depth, mode and channel count make an image the pixel output can
// deliver. Depth 1 is a bitmap's, or a grayscale image's delivered as levels.
bool Deliverable(std::uint32_t mode, std::int16_t depth, std::int32_t channels) {
    if (depth != 1 && depth != 8 && depth != 16) return false;
    if (depth == 1 && mode != kMode_Bitmap && mode != kMode_Grayscale) return false;
    switch (mode) {
    case kMode_Bitmap: return depth == 1 && channels >= 1;
    case kMode_Grayscale:
    case kMode_Duotone:
    case kMode_Indexed: return channels >= 1;
    case kMode_RGB: return channels >= 3;
    case kMode_CMYK: return channels >= 4;
    default: return false;  // multichannel, Lab and unknown modes
    }
}

// One of the layer's first 32 channels is a colour channel (id 0 or more).
bool HasColorChannel(const PS30Layer& layer) {
    const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
    return std::any_of(layer.channelIds, layer.channelIds + kept, [](std::int32_t id) { return id >= 0; });
}

void SetGrayEntry(KroPixelFormat* format, std::uint8_t* table, int k, std::uint32_t level) {
    const auto v = static_cast<std::uint16_t>(level);
    format->palette[k] = KroColorEntry{0, v, v, v};
    const auto low = static_cast<std::uint8_t>(v & 0xFF);
    table[3 * k] = low;
    table[3 * k + 1] = low;
    table[3 * k + 2] = low;
}

}  // namespace

std::int32_t CPS30Document::ImageChannelCount(std::int32_t image) const {
    if (image < 0) return channelCount;
    if (image >= layerCount || layers == nullptr) return 0;
    return layers[image].channelCount;
}

KroResult CPS30Document::ChooseFormat(std::int32_t image, std::int16_t channels, std::int32_t imageWidth,
                                      std::int32_t imageHeight, KroPixelFormat* format, KroPixelTypeCount* count,
                                      KroPixelTypeList* list) {
    const std::int32_t fullCount = ImageChannelCount(image);
    const bool isLayer = image >= 0 && image < layerCount && layers != nullptr;
    const std::int64_t nativeRow = std::int64_t{channels} * imageWidth;

    format->height = imageHeight;
    format->width = imageWidth;
    format->xResolution = static_cast<std::int32_t>(resolution);
    format->yResolution = format->xResolution;
    format->rowBytes = nativeRow >= 0 && nativeRow <= kLargestRow ? static_cast<std::int32_t>(nativeRow) : 0;
    format->componentsPerPixel = channels;
    format->bitsPerComponent = depth;
    format->reserved = -1;
    format->paletteCount = 0;
    format->paletteCapacity = kKroPaletteCapacity;

    if (imageWidth < 0 || imageHeight < 0 || !Deliverable(colorMode, depth, channels) ||
        (isLayer && !HasColorChannel(layers[image]))) {
        return ToKroResult(Failure::kUndeliverable);
    }

    // Only 16-bit RGB keeps 16-bit samples (type 6); every other image is
    // delivered with 8-bit components, and a 1-bit gray image as one level a byte.
    std::int32_t type = kPixelType_RGB24;
    std::int32_t components = channels;
    std::int32_t bits = 8;
    std::int32_t bytesPerComponent = 1;
    const bool offerAlpha = isLayer && layers[image].transparencyProtected;

    switch (colorMode) {
    case kMode_Bitmap:
        format->pixelType = kPixelType_Bits1;
        format->componentsPerPixel = 1;
        format->bitsPerComponent = 1;
        format->rowBytes = static_cast<std::int32_t>((std::int64_t{imageWidth} + 7) / 8);
        Offer(count, list, {kPixelType_Indexed8, kPixelType_RGB24});
        return kKroOk;

    case kMode_Grayscale:
    case kMode_Duotone: {
        type = fullCount <= 1 ? kPixelType_Indexed8 : kPixelType_IndexedAlpha;
        // The delivered components: gray and any transparency; a layer's user
        // mask is folded into the alpha, not delivered as a component.
        components = fullCount <= 1 ? 1 : channels;
        break;
    }
    case kMode_Indexed:
        type = channels == 1 ? kPixelType_Indexed8 : kPixelType_IndexedAlpha;
        if (colorTable == nullptr) {
            return ToKroResult(Failure::kNoTable);  // released after an allocation failure
        }
        break;
    case kMode_RGB:
        if (depth == 16) {
            type = kPixelType_RGB48;
            bits = 16;
            bytesPerComponent = 2;
        } else {
            type = channels > 3 ? kPixelType_RGBA32 : kPixelType_RGB24;
            components = channels > 3 ? 4 : 3;  // type 1 is always four components
        }
        break;
    case kMode_CMYK:
        type = kPixelType_CMYK;
        break;
    default:
        return kKroErr_BadFormat;
    }

    const std::int64_t rowBytes = std::int64_t{components} * bytesPerComponent * imageWidth;
    if (rowBytes > kLargestRow) {
        return ToKroResult(Failure::kRowTooWide);
    }
    format->pixelType = type;
    format->componentsPerPixel = static_cast<std::int16_t>(components);
    format->bitsPerComponent = static_cast<std::int16_t>(bits);
    format->rowBytes = static_cast<std::int32_t>(rowBytes);

    switch (colorMode) {
    case kMode_Grayscale:
    case kMode_Duotone: {
        const std::int32_t entries = depth == 1 ? 2 : kRampEntries16;
        format->paletteCount = entries;
        if (ReplaceColorTable() != kKroOk) {
            return kKroErr_OutOfMemory;
        }
        for (std::int32_t k = 0; k < entries; ++k) {
            SetGrayEntry(format, colorTable, k, static_cast<std::uint32_t>(k) * 65535u / (entries - 1));
        }
        for (std::int32_t k = entries; k < kKroPaletteCapacity; ++k) {
            SetGrayEntry(format, colorTable, k, 65535);
        }
        if (type == kPixelType_IndexedAlpha && offerAlpha) {
            Offer(count, list, {kPixelType_IndexedAlpha, kPixelType_RGBA32, kPixelType_Indexed8, kPixelType_RGB24});
        } else {
            Offer(count, list, {kPixelType_Indexed8, kPixelType_RGB24});
        }
        break;
    }
    case kMode_Indexed:
        format->paletteCount = kKroPaletteCapacity;
        for (int k = 0; k < kKroPaletteCapacity; ++k) {
            const std::uint8_t* rgb = colorTable + 3 * k;
            format->palette[k] = KroColorEntry{0, static_cast<std::uint16_t>(rgb[0] * 257),
                                               static_cast<std::uint16_t>(rgb[1] * 257),
                                               static_cast<std::uint16_t>(rgb[2] * 257)};
        }
        if (type == kPixelType_IndexedAlpha && offerAlpha) {
            Offer(count, list, {kPixelType_IndexedAlpha, kPixelType_RGBA32, kPixelType_Indexed8, kPixelType_RGB24});
        } else {
            Offer(count, list, {kPixelType_Indexed8, kPixelType_RGB24});
        }
        break;
    case kMode_RGB:
        if (type == kPixelType_RGB48) {
            if (channels == 3) {
                Offer(count, list, {kPixelType_RGB48, kPixelType_RGB24});
            } else {
                Offer(count, list, {kPixelType_RGB48, kPixelType_RGBA32, kPixelType_RGB24});
            }
        } else if (type == kPixelType_RGBA32) {
            Offer(count, list, {kPixelType_RGBA32, kPixelType_RGB24});
        } else {
            Offer(count, list, {kPixelType_RGB24});
        }
        break;
    case kMode_CMYK:
        if (fullCount > 4) {
            Offer(count, list, {kPixelType_CMYK, kPixelType_RGBA32, kPixelType_RGB24});
        } else {
            Offer(count, list, {kPixelType_CMYK, kPixelType_RGB24});
        }
        break;
    default:
        break;
    }
    return kKroOk;
}

KroResult CPS30Document::SelectImage(IKroPropertyList* selector, KroPixelFormat* format, KroPixelTypeCount* count,
                                     KroPixelTypeList* list) {
    std::int32_t image = kCompositeImage;
    std::int16_t channels = channelCount;
    std::int64_t imageWidth = width;
    std::int64_t imageHeight = height;
    if (selector != nullptr) {
        std::int32_t index = -1;
        if (selector->GetValue(kKroValue_Int32, &index, sizeof index, "kKroSelectorKey_layerIndex") != kKroOk ||
            index < 0 || index >= layerCount || layers == nullptr) {
            return kKroErr_BadArgument;
        }
        const PS30Layer& layer = layers[index];
        image = index;
        channels = layer.colorChannelCount;
        imageWidth = std::int64_t{layer.right} - layer.left;
        imageHeight = std::int64_t{layer.bottom} - layer.top;
        // A rectangle whose sides are crossed, or wider than any image can be.
        if (imageWidth < 0 || imageHeight < 0 || imageWidth > kLargestRow || imageHeight > kLargestRow) {
            return kKroErr_BadFormat;
        }
    }
    const KroResult result = ChooseFormat(image, channels, static_cast<std::int32_t>(imageWidth),
                                          static_cast<std::int32_t>(imageHeight), format, count, list);
    if (result == kKroOk) {
        currentLayer = image;
    }
    return result;
}
