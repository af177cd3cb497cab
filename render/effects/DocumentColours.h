// What a document's samples hold, for the colours its fills and effects
// paint with: the working form's space, Lab form and depth, and for gray
// documents the gray's tone curve, from the document's colour profile where
// it has one (a curve this reads), else the curve measured on Photoshop's
// gray without a profile (a gamma of about 1.5145). 32-bit samples are linear.
#pragma once

#include "render/LayerDecode.h"
#include "render/LayerHooks.h"
#include "render/effects/StyleColours.h"

inline constexpr double kGrayGammaWithoutProfile = 1.5145;

ColourTarget DocumentColourTarget(const LayerCall& call, const WorkForm& form);
