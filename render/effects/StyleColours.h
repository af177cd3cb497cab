// A style's colour in the document's samples, as the compositor's are: RGB;
// gray as the share of white; CMYK as stored (1 - ink); Lab as L, a and b
// encoded as the document's depth stores them. Colours of another model are
// converted by plain formulas: HSB by its hexcone, gray and CMYK to RGB by
// their inks, Lab to and from sRGB through XYZ (D50, Bradford adapted, as
// Lab documents are delivered; Photoshop's own Lab of sRGB colours within
// 0.02), RGB to CMYK by the most black (not the press profile Photoshop
// uses); to gray by the colour's luminance (Y, D50) through the gray's tone
// curve, as Photoshop's gray documents store the colours of other models.
#pragma once

#include <array>

#include "document/LayerStyle.h"
#include "render/CompositeRow.h"

using ColourSamples = std::array<float, 4>;

// What the document's samples hold: its colour space, for a Lab document
// (drawn on RGB's three channels) that they are L, a and b at `depth` bits,
// and for gray the tone curve: luminance = sample ^ grayGamma. At 32 bits
// the samples, and the colours the document describes, are linear.
struct ColourTarget {
    ColourTarget(ColourSpace space) : space(space) {}  // NOLINT: a space alone is a target
    ColourTarget(ColourSpace space, bool lab, int depth) : space(space), lab(lab), depth(depth) {}

    ColourSpace space = ColourSpace::Rgb;
    bool lab = false;
    int depth = 8;
    double grayGamma = 1;
};

ColourSamples ToDocumentColour(const StyleColour& colour, const ColourTarget& target);

// Lab (L 0..100, a and b as signed offsets) as a Lab document's samples, 0..1.
ColourSamples LabSamples(double lightness, double a, double b, int depth);
