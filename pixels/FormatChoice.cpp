// The output format of the image to deliver (the composite image or one
// layer): its native pixel format, with a palette where it has one, and the
// pixel types offered to the receptor. Each format describes the rows the pixel
// output will deliver for it; what no format can describe truthfully is refused.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "document/Failure.h"
#include "document/PS30Document.h"
#include "pixels/ColorModes.h"
#include "pixels/FormatChoice.h"
#include "pixels/ImageRules.h"

namespace {

// The format record holds its row size in a signed 32-bit field, so sizes are worked out in 64
// bits and compared with this before they are narrowed.
constexpr std::int64_t kLargestRow = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kRampEntries16 = 256;

// One of the layer's first 32 channels is a colour channel (id 0 or more).
bool HasColorChannel(const PS30Layer& layer) {
    // The scan stops at kMaxLayerChannels even when the layer declares more channels, and a layer
    // with no channels gives false.
    const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
    return std::any_of(layer.channelIds, layer.channelIds + kept, [](std::int32_t id) { return id >= 0; });
}

// The document's size lies within what its dialect reads for its version.
bool SidesWithin(const PS30Header& header, const DocumentDialect& dialect) {
    // Version 2 takes the second limit; every other version value takes the first.
    const std::int32_t largest = dialect.largestSide[header.version == 2 ? 1 : 0];
    return header.width >= dialect.smallestSide && header.height >= dialect.smallestSide && header.width <= largest &&
           header.height <= largest;
}

// Writes one gray level twice: as 16 bits in the format's palette and as a byte in the document's
// table. Keeping the low byte works because the levels passed in are multiples of 257, whose two
// bytes are equal: 32896 is 0x8080 and gives 128. A ramp with other steps would need the high byte
// instead.
void SetGrayEntry(KroPixelFormat* format, std::uint8_t* table, int k, std::uint32_t level) {
    const auto v = static_cast<std::uint16_t>(level);
    format->palette[k] = KroColorEntry{0, v, v, v};
    const auto low = static_cast<std::uint8_t>(v & 0xFF);
    table[3 * k] = low;
    table[3 * k + 1] = low;
    table[3 * k + 2] = low;
}

// The palette as the file's colour table gives it.
void SetFilePalette(KroPixelFormat* format, const std::uint8_t* colorTable) {
    format->paletteCount = kKroPaletteCapacity;
    for (int k = 0; k < kKroPaletteCapacity; ++k) {
        const std::uint8_t* rgb = colorTable + 3 * k;
        // Multiplying by 257 repeats the byte in both halves of the 16-bit value, so 0 stays 0,
        // 128 becomes 32896 and 255 reaches the full 65535.
        format->palette[k] = KroColorEntry{0, static_cast<std::uint16_t>(rgb[0] * 257),
                                           static_cast<std::uint16_t>(rgb[1] * 257),
                                           static_cast<std::uint16_t>(rgb[2] * 257)};
    }
}

bool Offers(const PixelTypeOffer& offer, std::int32_t type) {
    return std::find(offer.types, offer.types + offer.count, type) != offer.types + offer.count;
}

// `type` first, then the offer's other types in their order.
PixelTypeOffer First(std::int32_t type, const PixelTypeOffer& offer) {
    // The result never exceeds the four slots. A type already in the offer is moved, not doubled;
    // a type that is new to a full offer pushes out the offer's last entry.
    PixelTypeOffer first;
    first.types[first.count++] = type;
    for (std::int32_t k = 0; k < offer.count && first.count < 4; ++k)
        if (offer.types[k] != type) first.types[first.count++] = offer.types[k];
    return first;
}

// Whether a layer has a transparency channel or a user mask (enabled or not)
// among its first 32 channels.
bool HasTransparencyOrMask(const PS30Layer& layer) {
    // The hasUserMask flag is enough by itself; the ids -1 and -2 are looked for only when it is
    // not set.
    const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
    return layer.hasUserMask ||
           std::any_of(layer.channelIds, layer.channelIds + kept, [](std::int32_t id) { return id == -1 || id == -2; });
}

// Lets Refusal tell a mode the dialect does not take at all from a known mode stored at the wrong
// depth.
bool AcceptsAnyDepth(const DocumentDialect& dialect, std::uint32_t mode) {
    for (const std::int16_t depth : {1, 8, 16, 32})
        if (dialect.acceptsSamples(mode, depth)) return true;
    return false;
}

// The counterpart for depths: false means that no listed mode takes this depth, so the depth
// itself is to blame and not its pairing with the mode.
bool AcceptsDepthInAnyMode(const DocumentDialect& dialect, std::int16_t depth) {
    for (const std::uint32_t mode : {kMode_Bitmap, kMode_Grayscale, kMode_Indexed, kMode_RGB, kMode_CMYK,
                                     kMode_Multichannel, kMode_Duotone, kMode_Lab})
        if (dialect.acceptsSamples(mode, depth)) return true;
    return false;
}

// Why image is no image the pixel output delivers, named in the order a
// reader of the header would check: the size, the mode, the depth, the two
// together, the channels; false when it is one.
bool Refusal(const PS30FileDescription& file, const ColorModeRule* rule, std::int32_t image, bool isLayer,
             std::int16_t channels, std::int32_t imageWidth, std::int32_t imageHeight, bool hasColorChannel,
             Diagnosis& diagnosis) {
    const PS30Header& header = file.header;
    const DocumentDialect& dialect = file.dialect;
    // The diagnosis starts out pointing at the 26 header bytes, and the later checks move it to a
    // layer record where needed. It is filled in even when the answer is false, so callers must go
    // by the return value.
    diagnosis = DiagnosisAt(Failure::kUndeliverable, kKroSection_Header, kKroSubject_None, 0, 26);
    const auto refuse = [&](KroDiagnosisSubject subject, std::int64_t value, std::int64_t limit) {
        diagnosis.subject = subject;
        diagnosis.value = value;
        diagnosis.limit = limit;
        return true;
    };
    if (!SidesWithin(header, dialect)) return refuse(kKroSubject_Size, header.width, header.height);
    if (!AcceptsAnyDepth(dialect, header.colorMode)) return refuse(kKroSubject_ColorMode, header.colorMode, 0);
    if (!AcceptsDepthInAnyMode(dialect, header.depth)) return refuse(kKroSubject_Depth, header.depth, 0);
    // Reached only when the mode has some accepted depth and the depth some accepted mode, so a
    // failure here is the pairing. A missing rule passes this line and is caught by the next
    // check.
    if (!dialect.acceptsSamples(header.colorMode, header.depth) || (rule != nullptr && !rule->depthAllowed(header.depth)))
        return refuse(kKroSubject_DepthOfMode, header.depth, header.colorMode);
    // Past this check the rule is known to exist, which the lines below and ChooseFormat rely on
    // when they use it without a test. A limit of 0 in the diagnosis means that the mode has no
    // rule.
    if (rule == nullptr || channels < rule->colourChannels) {
        if (isLayer) diagnosis.section = kKroSection_LayerRecord;
        diagnosis.layer = isLayer ? image : kKroNoLayer;
        return refuse(kKroSubject_ChannelCount, static_cast<std::uint16_t>(channels), rule ? rule->colourChannels : 0);
    }
    // Negative sides are reported as bounds. A layer with valid sides is reported as data when its
    // mode offers no layer images or when it has no colour channel.
    if (imageWidth < 0 || imageHeight < 0 || (isLayer && (!rule->layerImages || !hasColorChannel))) {
        diagnosis.section = kKroSection_LayerRecord;
        diagnosis.layer = image;
        return refuse(imageWidth < 0 || imageHeight < 0 ? kKroSubject_Bounds : kKroSubject_Data, 0, 0);
    }
    return false;
}

std::int64_t NativeRowBytes(const NativeType& native, std::int32_t width) {
    // One-bit pixels are packed eight to a byte with the last byte padded, so a width of 9 takes 2
    // bytes. The component count plays no part here.
    if (native.bits == 1) return (std::int64_t{width} + 7) / 8;
    return std::int64_t{native.components} * native.bytesPerComponent * width;
}

// A gray ramp in place of the colour table: 2 entries for 1-bit images, else
// 256, the rest of the palette white.
KroResult MakeGrayRamp(CPS30Document& document, KroPixelFormat* format) {
    const std::int32_t entries = document.file.header.depth == 1 ? 2 : kRampEntries16;
    format->paletteCount = entries;
    // The table has to be replaced before the loops below, since SetGrayEntry writes into
    // document.colorTable as well as into the palette.
    if (document.ReplaceColorTable() != kKroOk) {
        return ToKroResult(Failure::kNoMemory);
    }
    for (std::int32_t k = 0; k < entries; ++k) {
        // With 256 entries each step is 65535 / 255 = 257, so entry 128 is 32896; with 2 entries
        // the levels are 0 and 65535. The product is at most 255 × 65535, which fits 32 bits.
        SetGrayEntry(format, document.colorTable, k, static_cast<std::uint32_t>(k) * 65535u / (entries - 1));
    }
    for (std::int32_t k = entries; k < kKroPaletteCapacity; ++k) {
        SetGrayEntry(format, document.colorTable, k, 65535);
    }
    return kKroOk;
}

// Whether image (kCompositeImage or a layer) is offered RGBA before its native type.
bool OffersRgbaFirst(const CPS30Document& document, std::int32_t image, const ImageRules& rules) {
    const PS30FileDescription& file = document.file;
    const PS30Layer* const layers = document.layers;
    const std::uint32_t mode = file.header.colorMode;
    const bool palette = mode == kMode_Grayscale || mode == kMode_Duotone || mode == kMode_Indexed;
    // A layer is decided by the dialect, the mode and its own transparency or mask. An index that
    // names no layer falls through to the composite's tests.
    if (image >= 0 && image < document.layerCount && layers != nullptr)
        return file.dialect.rgbaFirstForPaletteImages && palette && HasTransparencyOrMask(layers[image]);
    // A grayscale composite needs both a further channel and the marking of that channel as
    // transparency; an unmarked extra channel does not bring RGBA to the front.
    if (mode == kMode_Grayscale)
        return file.dialect.rgbaFirstForPaletteImages && rules.compositeExtra == CompositeExtra::kTransparency &&
               file.header.channelCount > 1;
    return rules.transparentIndex >= 0;
}

}  // namespace

std::int32_t ImageChannelCount(const CPS30Document& document, std::int32_t image) {
    if (image < 0) return document.file.header.channelCount;
    if (image >= document.layerCount || document.layers == nullptr) return 0;
    // This counts every entry, while SelectImage passes a layer's colorChannelCount as its
    // channels. ImageFacts carries both numbers, so they must not be swapped.
    return document.layers[image].channelCount;
}

// Works in stages: provisional figures from the header, the refusal checks, the native type from
// the mode's rule, the palette, and last the offer. A failure can leave format partly filled in,
// but count and list are written only on success.
KroResult ChooseFormat(CPS30Document& document, std::int32_t image, std::int16_t channels, std::int32_t imageWidth,
                       std::int32_t imageHeight, KroPixelFormat* format, KroPixelTypeCount* count,
                       KroPixelTypeList* list) {
    const PS30FileDescription& file = document.file;
    const PS30Layer* const layers = document.layers;
    const std::int32_t layerCount = document.layerCount;
    const PS30Header& header = file.header;
    const bool isLayer = image >= 0 && image < layerCount && layers != nullptr;
    const std::int64_t nativeRow = std::int64_t{channels} * imageWidth;

    format->height = imageHeight;
    format->width = imageWidth;
    format->xResolution = static_cast<std::int32_t>(file.resolution);
    format->yResolution = format->xResolution;
    // A provisional size that ignores the depth; a product that is negative or too large for the
    // field becomes 0. The native row size replaces it once the image is accepted.
    format->rowBytes = nativeRow >= 0 && nativeRow <= kLargestRow ? static_cast<std::int32_t>(nativeRow) : 0;
    format->componentsPerPixel = channels;
    format->bitsPerComponent = header.depth;
    format->reserved = -1;
    format->paletteCount = 0;
    format->paletteCapacity = kKroPaletteCapacity;

    const ColorModeRule* rule = ColorModeRuleFor(file);
    // The isLayer test comes first so that layers is not indexed for the composite or without a
    // layer array.
    if (Diagnosis refusal; Refusal(file, rule, image, isLayer, channels, imageWidth, imageHeight,
                                   isLayer && HasColorChannel(layers[image]), refusal)) {
        return document.diagnostics.Fail(refusal);
    }
    const ImageFacts facts{channels, ImageChannelCount(document, image), header.depth,
                           isLayer && layers[image].transparencyProtected};
    if (rule->palette == PaletteSource::kFileTable && document.colorTable == nullptr) {
        // released after an allocation failure
        return document.diagnostics.Fail(Failure::kNoTable, kKroSection_ColorModeData, kKroSubject_Data, 0, 0);
    }
    // A composite whose further channel is not marked as transparency is
    // described by its colour channels alone.
    const ImageRules rules = DecideImageRules(document, image);
    // For example, a composite with 4 channels under a rule with 3 colour channels, its fourth
    // unmarked, is described with 3. The facts record keeps the 4 for the RGBA test further down.
    const bool unmarked = rules.compositeExtra == CompositeExtra::kUnmarked && channels > rule->colourChannels;
    ImageFacts described = facts;
    if (unmarked) described.channels = described.fullCount = rule->colourChannels;
    const NativeType native = rule->native(described);
    const std::int64_t rowBytes = NativeRowBytes(native, imageWidth);
    // This must come before the narrowing cast to rowBytes below, which could not hold a larger
    // size.
    if (rowBytes > kLargestRow) {
        Diagnosis diagnosis = DiagnosisAt(Failure::kRowTooWide, isLayer ? kKroSection_LayerRecord : kKroSection_Header,
                                          kKroSubject_ImageBytes, 0, 0);
        diagnosis.layer = isLayer ? image : kKroNoLayer;
        diagnosis.value = rowBytes;
        diagnosis.limit = kLargestRow;
        return document.diagnostics.Fail(diagnosis);
    }
    format->pixelType = native.type;
    format->componentsPerPixel = static_cast<std::int16_t>(native.components);
    format->bitsPerComponent = native.bits;
    format->rowBytes = static_cast<std::int32_t>(rowBytes);

    if (rule->palette == PaletteSource::kGrayRamp) {
        if (const KroResult result = MakeGrayRamp(document, format); result != kKroOk) return result;
    } else if (rule->palette == PaletteSource::kFileTable) {
        SetFilePalette(format, document.colorTable);
    }
    PixelTypeOffer offer = rule->offer(described, native.type);
    // RGBA still follows where the whole channel set offers it.
    if (unmarked && offer.count < 4 && !Offers(offer, kPixelType_RGBA32) &&
        Offers(rule->offer(facts, rule->native(facts).type), kPixelType_RGBA32))
        offer.types[offer.count++] = kPixelType_RGBA32;
    // Done after the offer is complete, so an RGBA entry added just above is moved to the front
    // and not listed twice.
    if (OffersRgbaFirst(document, image, rules)) offer = First(kPixelType_RGBA32, offer);
    std::copy(offer.types, offer.types + offer.count, list->pixelTypes);
    *count = static_cast<KroPixelTypeCount>(offer.count);
    return kKroOk;
}

// Leaves document.currentLayer as it is; only SelectImage changes it.
KroResult DescribeComposite(CPS30Document& document, KroPixelFormat* format, KroPixelTypeCount* count,
                            KroPixelTypeList* list) {
    const PS30Header& header = document.file.header;
    return ChooseFormat(document, kCompositeImage, header.channelCount, header.width, header.height, format, count,
                        list);
}

KroResult SelectImage(CPS30Document& document, IKroPropertyList* selector, KroPixelFormat* format,
                      KroPixelTypeCount* count, KroPixelTypeList* list) {
    const PS30FileDescription& file = document.file;
    const PS30Layer* const layers = document.layers;
    const std::int32_t layerCount = document.layerCount;
    std::int32_t image = kCompositeImage;
    std::int16_t channels = file.header.channelCount;
    // Held in 64 bits because a layer's edges can lie further apart than 32 bits can express: from
    // -2147483648 to 2147483647 is 4294967295.
    std::int64_t imageWidth = file.header.width;
    std::int64_t imageHeight = file.header.height;
    if (selector != nullptr) {
        // Starting at -1 means that an index the selector leaves unset is refused by the range
        // test below.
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
    // The range test above makes both casts lossless for a layer, and the composite's sides come
    // straight from the header.
    const KroResult result = ChooseFormat(document, image, channels, static_cast<std::int32_t>(imageWidth),
                                          static_cast<std::int32_t>(imageHeight), format, count, list);
    // Updated only on success, so a refused selection keeps the earlier image current.
    // AdjustFormat reads currentLayer, so the selection has to come before it.
    if (result == kKroOk) {
        document.currentLayer = image;
    }
    return result;
}
