// The places where a layer draws more than its stored pixels, for the
// adjustment, effect and fill kernels to fill:
//  - an adjustment layer's content is a function of what lies below it
//    (within its group and, when clipped, within its clipping group): the
//    compositor hands ApplyAdjustment a copy of those pixels to change in
//    place, then composites the result as the layer's pixels (its blend
//    mode, opacity, fill, masks and blending ranges apply as to any layer);
//  - a layer's effects are drawn around its own pixels: DrawEffectsBelow
//    onto the backdrop before the layer is composited (shadows, outer
//    glows, outer strokes), DrawEffectsInside onto the layer's own pixels
//    before they are composited (overlays, satin, inner glows and shadows,
//    inner strokes), so that the layer's mode, opacity and masks apply to
//    them as Photoshop applies them;
//  - a layer whose content is a description and stores no pixels (a fill
//    layer): DrawDescribedContent draws it into rows the compositor holds
//    over the layer's rectangle (the canvas where that is empty), which are
//    then composited as the layer's pixels, masks, mode, opacity and fill
//    applying as to any layer.
// Each returns whether it drew; a layer whose hook does not draw is rendered
// without it and the skip is reported. DrawEffectsBelow returns false also
// when the style holds an effect the kernels do not draw (named by
// UndrawnStyleNames): the layer is drawn with the rest, and the skip reported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/DocumentStream.h"
#include "document/LayerRenderInfo.h"
#include "document/PS30Document.h"
#include "render/LayerDecode.h"
#include "render/WorkImage.h"

// Rows of working samples (ColourChannelsOf(form.space) + 1 a pixel, straight)
// over rect: the sample type is that of form.depth (uint8_t, uint16_t, float).
struct PixelRows {
    void* first = nullptr;       // the sample at (rect.left, rect.top)
    std::size_t rowSamples = 0;  // samples from one row to the next
    PixelRect rect;
    WorkForm form;
};

// Why a hook did not draw, by name, for the render report: filled by the
// hook when the caller gives one (static strings, nothing to free).
struct UndrawnNote {
    std::uint32_t style = 0;            // kUndrawn* bits (render/effects/StyledLayer.h)
    const char* adjustment = nullptr;   // AdjustmentName of an adjustment not applied
    const char* why = nullptr;          // WhyNotDrawn, or why its settings were not read
};

struct LayerCall {
    CPS30Document& document;
    DocumentStream& stream;
    std::int32_t layer;  // the layer record's index
    const LayerRenderInfo& info;
    UndrawnNote* undrawn;  // null: the caller wants no names
};

bool ApplyAdjustment(const LayerCall& call, const PixelRows& pixels);
bool DrawEffectsBelow(const LayerCall& call, const PixelRows& layerPixels, const PixelRows& backdrop);
// Changes layerPixels in place into the layer's body: its content with the
// fill opacity `fill` folded into alpha and the inner effects drawn on it.
// True when it did: the layer is then composited with a fill of 1.
bool DrawEffectsInside(const LayerCall& call, const PixelRows& layerPixels, float fill);
// Writes every pixel of `pixels` (cleared) from the layer's description.
bool DrawDescribedContent(const LayerCall& call, const PixelRows& pixels);
