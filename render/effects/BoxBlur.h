// A Gaussian-like blur by three box passes in each direction (separable, so
// the cost per pixel does not grow with the size). A blur of `size` pixels
// reaches `size` pixels (rounded up) and has a standard deviation of about
// size / 3, as the effects' softness does.
#pragma once

#include <array>
#include <span>

#include "render/effects/EffectPlane.h"

// The three box radii for a size; their sum is the blur's reach.
std::array<int, 3> BoxRadiiForSize(double size);
int BlurReach(double size);

// Blurs the plane in place; values beyond it are the plane's `outside`.
// `line` holds at least 2 * (max(width, height) + reach) + 2 floats.
void BlurPlane(Plane& plane, double size, std::span<float> line);
std::size_t BlurLineFloats(PlaneRect rect, double size);
