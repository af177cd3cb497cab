// The text of a .cube lookup file, as a colour lookup layer embeds it: comment
// lines (#), keywords (TITLE, LUT_3D_SIZE, DOMAIN_MIN, DOMAIN_MAX,
// LUT_3D_INPUT_RANGE), then size³ lines of three numbers, red varying
// fastest. Lines end in LF, CR LF or CR.
#pragma once

#include <cstdint>
#include <span>

#include "document/Adjustments.h"

// The table the text holds, or false (and `lookup` left empty) where it is not
// a 3D lookup of 2..kMostLookupPoints points per axis with exactly its points,
// finite numbers and a domain of positive widths.
bool ParseCubeLookup(std::span<const std::uint8_t> text, ColourLookupAdjustment& lookup);
