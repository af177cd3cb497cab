// The masks effects draw through, over a plane the size of the layer's
// coverage plane (the band grown by the style's reach), each from the
// effect's definition:
//   drop shadow   the coverage moved by the offset, grown by spread * size,
//                 blurred by the rest of the size
//   inner shadow  the same of the coverage's complement (choke for spread)
//   outer glow    the coverage grown by spread * size, then blurred by the
//                 rest (softer), or falling linearly with the distance over
//                 the rest (precise)
//   inner glow    the same of the complement (from the edge), or its
//                 complement (from the centre)
//   satin         |B(p + o) - B(p - o)| of the blurred coverage B, or its
//                 complement when inverted
//   stroke        the coverage grown by the size (outside), or the part of
//                 it within the size of its edge (inside)
// Masks of effects drawn inside the layer are not cut to its coverage: the
// layer's coverage cuts them once they are drawn (StyledLayer).
//
// `shape` bounds the coverage's samples above 0 (or NaN). Beyond it grown by the
// effect's reach a mask is its plane's `outside` value, so each function
// narrows `mask` (a plane of the coverage's rectangle on entry) to that
// part and works only there; `spare` keeps the rectangle it was given.
#pragma once

#include <span>

#include "render/effects/EffectPlane.h"

struct MaskWork {
    Plane& spare;            // a plane of the coverage's rectangle
    std::span<float> line;   // MaskLineFloats
};

std::size_t MaskLineFloats(PlaneRect rect, int reach);

// How far beyond its shape a mask of `size` (spread and softness together) reaches.
std::int32_t MaskReach(double size);

void ShadowMask(const Plane& coverage, PlaneRect shape, int dx, int dy, bool inner, double spread, double size,
                Plane& mask, MaskWork work);
void GlowMask(const Plane& coverage, PlaneRect shape, bool inner, bool precise, double spread, double size, Plane& mask,
              MaskWork work);
void SatinMask(const Plane& coverage, PlaneRect shape, int dx, int dy, double size, bool invert, Plane& mask,
               MaskWork work);
// Outside: the grown coverage; inside: 1 - the coverage shrunk by `size`.
void StrokeMask(const Plane& coverage, PlaneRect shape, bool inside, double size, Plane& mask, MaskWork work);
