// When a fill or shape layer is drawn from its description (its fill's
// colour, gradient or pattern, cut by its masks) rather than from the pixels
// it stores: where it stores none, where its rectangle is damaged, and where
// its record marks the stored pixels as no part of the picture because they
// were cut by a vector mask that is feathered or weakened (the stored pixels
// hold the sharp, full cut). A shape whose vector stroke lies in its stored
// pixels keeps them while they can be read (the stroke is not drawn from its
// description).
#pragma once

#include "document/LayerRenderInfo.h"
#include "document/PS30Layer.h"

inline constexpr std::uint32_t kFillContent = kContent_SolidFill | kContent_GradientFill | kContent_PatternFill;

bool HasFillDescription(const LayerRenderInfo& info);
bool DrawnFromDescription(const PS30Layer& layer, const LayerRenderInfo& info);
