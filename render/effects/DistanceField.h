// Euclidean distances from each pixel's centre to the nearest pixel centre of
// a shape (the pixels whose coverage is at least one half), by the exact
// separable transform (a lower envelope of parabolas per row, then per
// column), so that strokes and precise glows are round at any size.
#pragma once

#include <algorithm>
#include <span>

#include "render/effects/EffectPlane.h"

// Distances (0 inside the shape, at most `limit` + 1 where the shape is
// farther) of `coverage`'s shape into `distance`, a plane of the same
// rectangle; with `invert`, of the pixels outside the shape instead. Only
// the plane's own pixels are seen: it covers the reach around what is read.
// `line` holds DistanceLineFloats.
void DistanceToShape(const Plane& coverage, bool invert, float limit, Plane& distance, std::span<float> line);
std::size_t DistanceLineFloats(PlaneRect rect);

// Antialiased coverage of the shape grown by `radius` pixels, from its
// distances and its own coverage. The shape's edge lies half a pixel beyond
// the centres of its outermost pixels, so a pixel whose centre is d from
// the nearest is covered by clamp(radius - (d - 1/2) + 1/2): growing by n
// whole pixels covers exactly n more.
inline float GrownCoverage(float coverage, float distance, float radius) {
    return std::max(coverage, std::clamp(radius + 1.0f - distance, 0.0f, 1.0f));
}
