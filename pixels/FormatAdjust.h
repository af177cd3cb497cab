// AdjustFormat: fits the chosen image's format to the type the receptor chose.
#pragma once

#include <cstdint>

#include "document/PS30Document.h"
#include "host/KroRecords.h"
#include "pixels/StoreConversion.h"

// Fits format to the chosen type; the conversion is the pixel output's to apply.
StoreConversion AdjustFormat(const CPS30Document& document, std::int32_t chosen, KroPixelFormat* format);
