// A style's colour in the document's colour space, as the compositor's
// samples are: RGB; gray as lightness; CMYK as stored (1 - ink). Colours of
// another model are converted by the plain formulas (no colour profile):
// HSB by its hexcone, Lab as D65 sRGB, RGB to CMYK by the most black.
#pragma once

#include <array>

#include "document/LayerStyle.h"
#include "render/CompositeRow.h"

using ColourSamples = std::array<float, 4>;

ColourSamples ToDocumentColour(const StyleColour& colour, ColourSpace space);
