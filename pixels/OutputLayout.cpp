#include "pixels/OutputLayout.h"

#include <algorithm>

#include "pixels/ColorModes.h"

bool LayerHasTransparency(const PS30Layer& layer) {
    const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
    return std::any_of(layer.channelIds, layer.channelIds + kept, [](std::int32_t id) { return id == -1; });
}

namespace {

// A composite whose further channel is marked as transparency has its colours
// un-matted from white where the delivered pixel carries that channel: never
// palette indexes, and floats on their linear values as they are read.
void SetUnmatting(const CPS30Document& document, const ImageRules& rules, const KroPixelFormat& format,
                  const ColorModeRule* rule, OutputLayout& layout) {
    const PS30FileDescription& file = document.file;
    if (rule == nullptr || rules.compositeExtra != CompositeExtra::kTransparency) return;
    if (rule->palette == PaletteSource::kFileTable || format.pixelType == kPixelType_Indexed8 ||
        format.pixelType == kPixelType_IndexedAlpha)
        return;
    if (file.header.depth == 32) {
        const bool carried = layout.branch == StoreBranch::kNative ? rule->colourChannels < layout.components
                                                                   : layout.alphaComponent >= 0;
        if (carried && file.header.channelCount > rule->colourChannels) layout.unmatteFloatAlpha = rule->colourChannels;
        return;
    }
    if (layout.branch == StoreBranch::kNative) {
        // Native pixels keep the transparency just after the colour channels.
        if (rule->colourChannels < layout.components && file.header.channelCount > rule->colourChannels) {
            layout.unmatteAlpha = rule->colourChannels;
            layout.unmatteInks = rule->inks;
        }
    } else if (layout.branch == StoreBranch::kExpand && layout.alphaComponent == 3) {
        layout.unmatteAlpha = 3;
    } else if (layout.branch == StoreBranch::kCMYK && layout.alphaComponent == 3 && file.header.channelCount > 4) {
        // The inks are un-matted as stored, before they are multiplied: the
        // five stored samples are kept until the row is complete.
        layout.branch = StoreBranch::kNative;
        layout.components = 5;
        layout.alphaComponent = 4;
        layout.unmatteAlpha = 4;
        layout.inksToRgba = true;
    }
}

}  // namespace

OutputLayout DeliveredLayout(const CPS30Document& document, std::int32_t image, const KroPixelFormat& format,
                             const StoreConversion& conversion, std::int64_t w) {
    OutputLayout layout;
    layout.branch = conversion.branch;

    layout.packBits = format.bitsPerComponent == 1;
    layout.componentBytes = format.bitsPerComponent == 16 ? 2 : 1;
    layout.components = layout.packBits ? 1 : std::max<std::int32_t>(format.componentsPerPixel, 0);

    if (layout.branch != StoreBranch::kNative || format.pixelType == kPixelType_RGBA32) {
        // Converted pixels keep alpha, when they have one, in the fourth component.
        layout.alphaComponent = layout.components == 4 ? 3 : -1;
    } else if (conversion.storeFlags & kStore_DropSurplus) {
        layout.alphaComponent = -1;
    } else if (document.file.header.colorMode == kMode_RGB && layout.componentBytes == 1 && layout.components == 4) {
        layout.alphaComponent = 3;  // 8-bit RGB with alpha under another label
    } else if (image >= 0 && image < document.layerCount && LayerHasTransparency(document.layers[image])) {
        layout.alphaComponent = layout.components - 1;  // a layer's alpha follows its colour channels
    }

    const ColorModeRule* rule = ColorModeRuleFor(document.file);
    layout.labToRgb = rule != nullptr && rule->lab;
    SetUnmatting(document, conversion.rules, format, rule, layout);
    layout.transparentIndex = conversion.rules.transparentIndex;
    if (rule != nullptr && layout.branch == StoreBranch::kNative && rule->maximumComponent < layout.components)
        layout.maximumComponent = rule->maximumComponent;
    // 16-bit inks multiplied by the black, and 16-bit pixels converted once
    // the row is complete, keep their precision until converted; the
    // delivered rows take the high bytes.
    layout.multiplyBlack = layout.branch == StoreBranch::kCMYK && conversion.rules.inksByMultiplication;
    const bool multipliedInks = layout.multiplyBlack || layout.inksToRgba;
    layout.storedInks = multipliedInks;
    // A 16-bit gray un-matted as RGBA keeps its levels wide, copied into the
    // colour components (the expanding stores are 8-bit only).
    layout.grayLevels = layout.branch == StoreBranch::kExpand && rule != nullptr &&
                        rule->palette == PaletteSource::kGrayRamp && layout.unmatteAlpha >= 0;
    const bool pixelPass = (layout.branch == StoreBranch::kNative || layout.grayLevels) &&
                           (layout.labToRgb || layout.unmatteAlpha >= 0);
    if ((multipliedInks || pixelPass) && document.file.header.depth == 16 && layout.componentBytes == 1) {
        layout.componentBytes = 2;
        layout.highBytes = true;
    }

    layout.decodeRowBytes = w * layout.components * layout.componentBytes;
    layout.deliveredRowBytes = layout.packBits ? (w + 7) / 8 : layout.decodeRowBytes;
    const std::int32_t delivered = layout.inksToRgba ? 4 : layout.components;
    if (layout.highBytes || layout.inksToRgba) layout.deliveredRowBytes = w * delivered;
    return layout;
}
