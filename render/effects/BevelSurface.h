// Bevel and emboss: the layer's shape raised into a surface and lit.
//   heights   smooth: the coverage blurred twice by a box `size` pixels
//             wide (a tent reaching `size` each side of the edge), times
//             size * depth: the slope is `depth` at the edge and falls
//             linearly to nothing `size` pixels in, rounding the corners;
//             sunk (direction down) the heights negated
//   lighting  the surface's normal from the heights' central differences,
//             against the light from `angle` at `altitude`: its cosine
//             above the flat surface's (sin altitude) lights the highlight,
//             by the share of what is left to 1; below it the shadow, by
//             the share of the flat value it loses
// An inner smooth bevel is drawn: the other styles and the chisel
// techniques are not (BevelDrawn).
#pragma once

#include "document/LayerStyle.h"
#include "render/effects/EffectMasks.h"
#include "render/effects/EffectPlane.h"

// Whether the bevel is one this renderer draws, and has something to draw.
bool BevelDrawn(const BevelEffect& bevel);
// How far beyond a band the heights of its pixels and their neighbours look.
std::int32_t BevelReach(const BevelEffect& bevel);

// The surface's heights over the shape grown by their reach, into `heights`
// (a plane of the coverage's rectangle on entry, narrowed to that part).
void BevelHeights(const Plane& coverage, PlaneRect shape, const BevelEffect& bevel, Plane& heights, MaskWork work);

struct BevelLight {
    double angle = 120;    // degrees, counter-clockwise from the x axis
    double altitude = 30;  // degrees above the picture
};

// The shading at each pixel of `within` that the heights cover, into
// `shading` (narrowed to it, 0 beyond): the highlight's strength 0..1 where
// positive, the shadow's where negative.
void BevelShading(const Plane& heights, BevelLight light, PlaneRect within, Plane& shading);
