// The compositor's hook for a fill layer that stores no pixels: its 'SoCo',
// 'GdFl' or 'PtFl' description read again from its record and drawn by the
// fill kernel (DrawFillContent) over the rows given, band by band, in the
// working form (a 32-bit document's descriptions hold linear colours already,
// as its samples are).
#pragma once

#include "render/LayerHooks.h"

// True when the description was read and drawn into every row of `pixels`;
// false (the rows left as they were) for a damaged description, a pattern
// the document holds no tile of, a Lab document or a refused block.
bool DrawLayerFill(const LayerCall& call, const PixelRows& pixels);
