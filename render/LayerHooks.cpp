#include "render/LayerHooks.h"

// No adjustment or effect is drawn yet: the compositor reports them skipped.
bool ApplyAdjustment(const LayerCall&, const PixelRows&) { return false; }
bool DrawEffectsBelow(const LayerCall&, const PixelRows&, const PixelRows&) { return false; }
bool DrawEffectsAbove(const LayerCall&, const PixelRows&, const PixelRows&) { return false; }
