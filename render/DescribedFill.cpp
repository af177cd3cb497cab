/*
 * Chooses between a fill layer's description and its stored pixels from the content bits, the
 * rectangle and the vector mask's density and feather, without reading a pixel.
 */
#include "render/DescribedFill.h"

#include "render/LayerDecode.h"

bool HasFillDescription(const LayerRenderInfo& info) {
    return (info.content & kFillContent) != 0 && info.fillLength != 0;
}

namespace {

bool VectorMaskSoftened(const LayerRenderInfo& info) {
    return (info.content & kContent_VectorMask) != 0 && (info.vectorMaskDensity < 255 || info.vectorMaskFeather > 0.0);
}

}  // namespace

bool DrawnFromDescription(const PS30Layer& layer, const LayerRenderInfo& info) {
    if (!HasFillDescription(info)) return false;
    const PixelRect rect = LayerRect(layer);
    // With no readable pixels to keep, the stroke bit has no say.
    if (rect.Empty() || !rect.Plausible()) return true;
    return info.pixelsIrrelevant && VectorMaskSoftened(info) && (info.content & kContent_VectorStroke) == 0;
}
