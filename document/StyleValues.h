// The values layer styles and fill layers share, read from descriptor
// objects: colours, gradients and their placement, pattern references,
// contours and blend modes. Absent or odd items leave Photoshop's defaults.
#pragma once

#include <cstdint>
#include <string_view>

#include "document/Descriptor.h"
#include "document/LayerStyle.h"

StyleColour ReadStyleColour(DescriptorNode colour);
GradientDefinition ReadGradient(DescriptorNode gradient);
// The 'Grad' of an object holding a gradient, with the holder's method ('gs99') where it names one.
GradientDefinition ReadHeldGradient(DescriptorNode holder);
// 'Type', 'Angl', 'Scl ', 'Rvrs', 'Dthr', 'Algn' and 'Ofst' of an object holding a gradient.
GradientPlacement ReadGradientPlacement(DescriptorNode holder);
// 'Ptrn', 'Scl ', 'Algn' (or 'Lnkd') and 'phase' (or 'Ofst') of an object holding a pattern.
PatternPlacement ReadPatternPlacement(DescriptorNode holder);
Contour ReadContour(DescriptorNode contour);
// The layer record's key of a descriptor's blend-mode value ('Mltp' gives
// 'mul '); normal's for a value it does not know.
std::uint32_t BlendKeyOfModeValue(std::string_view value);
// 'enab', 'Md  ' and 'Opct' of an effect.
EffectBlend ReadEffectBlend(DescriptorNode effect);
// A percentage item as a fraction of 1.
double Fraction(DescriptorNode holder, std::string_view key, double fallbackPercent);
