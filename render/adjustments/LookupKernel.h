// A colour lookup's 3D table applied to red, green and blue: each channel
// placed on its axis by the table's domain (clamped to it), and the colour
// interpolated between the eight points of the cell it falls in.
#pragma once

#include "document/Adjustments.h"
#include "render/CompositeRow.h"

class ColourLookupKernel {
public:
    ColourLookupKernel(const ColourLookupAdjustment& settings, ColourSpace space, bool linear);
    void Apply(double* colour) const;

private:
    const ColourLookupAdjustment& settings_;
    double low_[3];
    double scale_[3];  // table points per unit of each channel
};
