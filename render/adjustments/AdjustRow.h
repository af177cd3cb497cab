// An adjustment layer's function applied to a row of what lies below it, in
// place: the rows of CompositeRow (interleaved straight samples, the colour
// channels of the space then alpha; 8-bit, 16-bit or linear float), alpha left
// as it is. The compositor then composites the adjusted row over the
// unadjusted one under the adjustment layer's opacity, fill, mask and mode.
//
// Samples are taken as fractions of the depth's maximum and the result is
// rounded to nearest. The per-channel kinds (levels, curves, invert,
// posterize, legacy brightness/contrast) act on each channel's stored value
// in every space (in CMYK, the stored value is the ink inverted, as
// Photoshop's channel views show it); the colour kinds act on red, green and
// blue, and on gray where Photoshop offers them for gray. What a space does not
// draw is named by WhyNotDrawn, so that a layer is reported rather than drawn
// wrongly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/Adjustments.h"
#include "render/CompositeRow.h"

// The adjustment's name as Photoshop's menu gives it ("Levels"), for reports.
const char* AdjustmentName(const Adjustment& adjustment);

// nullptr when AdjustRow draws the adjustment in the space; otherwise why not
// ("needs its descriptor", "not in CMYK").
const char* WhyNotDrawn(const Adjustment& adjustment, ColourSpace space);

// Applies the adjustment to `pixels` pixels of ColourChannelsOf(space) + 1
// samples. An adjustment WhyNotDrawn names leaves the row as it is.
void AdjustRow(const Adjustment& adjustment, ColourSpace space, std::uint8_t* row, std::size_t pixels);
void AdjustRow(const Adjustment& adjustment, ColourSpace space, std::uint16_t* row, std::size_t pixels);
void AdjustRow(const Adjustment& adjustment, ColourSpace space, float* row, std::size_t pixels);
