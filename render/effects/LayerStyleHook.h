// The compositor's effect hooks filled by the layer styles' kernels: a
// layer's 'lfx2' block read again from its record, then the effects drawn
// band by band, the working samples (8-bit, 16-bit or float) taken to floats
// and back for each band. The work blocks come from the document's handle
// service; a refused block or a damaged style leaves the layer undrawn.
#pragma once

#include "document/LayerStyle.h"
#include "render/LayerHooks.h"

// The layer's effects, false where it has none this reads (the older
// 'lrFX' form among them) or its block is damaged.
bool ReadLayerStyleEffects(const LayerCall& call, LayerEffects& effects);

// True when the style was read, everything in it can be drawn, and what lies
// below the layer was drawn onto the backdrop. Effects below a clipped or
// masked layer are not drawn (the hook is given neither the clipping shape
// nor the masks they are cut by): false, the layer drawn without them.
bool DrawLayerStyleBelow(const LayerCall& call, const PixelRows& layerPixels, const PixelRows& backdrop);
// True when the body was drawn into layerPixels (fill folded into alpha).
bool DrawLayerStyleInside(const LayerCall& call, const PixelRows& layerPixels, float fill);
