#include "pixels/OutputLayout.h"

#include <algorithm>

bool LayerHasTransparency(const PS30Layer& layer) {
    const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
    return std::any_of(layer.channelIds, layer.channelIds + kept, [](std::int32_t id) { return id == -1; });
}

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

    layout.decodeRowBytes = w * layout.components * layout.componentBytes;
    layout.deliveredRowBytes = layout.packBits ? (w + 7) / 8 : layout.decodeRowBytes;
    return layout;
}
