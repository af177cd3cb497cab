// A colour lookup's ICC device-link profile (RGB to RGB), as a lookup layer
// embeds it beside or instead of its lookup file, sampled into a 3D table
// through Little CMS. Builds without it (the 32-bit DLL) do not draw them.
#pragma once

#include <cstdint>
#include <span>

#include "document/Adjustments.h"

// Points a side of the table a profile is sampled into: finer than the
// lookup files Photoshop ships (17 and 33 points), so that interpolating the
// samples stays within a fraction of an 8-bit level of the profile's own.
inline constexpr int kProfileLookupPoints = 33;

// Whether this build reads profiles at all.
bool ProfileLookupsRead();

// The profile's transform sampled into `lookup`; false (and `lookup` left as
// it was) where the bytes are no RGB-to-RGB device link Little CMS accepts.
bool SampleDeviceLink(std::span<const std::uint8_t> profile, ColourLookupAdjustment& lookup);
