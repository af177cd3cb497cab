#include "render/LayerHooks.h"

#include "render/effects/LayerStyleHook.h"

// No adjustment is drawn yet: the compositor reports them skipped. Effects
// are drawn by the layer styles' kernels (render/effects/LayerStyleHook.h).
bool ApplyAdjustment(const LayerCall&, const PixelRows&) { return false; }
bool DrawEffectsBelow(const LayerCall& call, const PixelRows& layerPixels, const PixelRows& backdrop) {
    return DrawLayerStyleBelow(call, layerPixels, backdrop);
}
bool DrawEffectsInside(const LayerCall& call, const PixelRows& layerPixels, float fill) {
    return DrawLayerStyleInside(call, layerPixels, fill);
}
