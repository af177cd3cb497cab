// The rendered canvas handed over as straight RGBA rows, band by band: 8-bit
// samples for 8-bit documents, machine-order 16-bit samples otherwise (32-bit
// documents' linear colours through the sRGB curve, as their delivery takes
// them), CMYK to RGB by multiplication, gray replicated.
#pragma once

#include <cstdint>

#include "host/KroInterfaces.h"
#include "render/LayerDecode.h"
#include "render/RenderDocument.h"
#include "render/WorkImage.h"

template <typename Sample>
KroResult DeliverCanvas(const WorkImage<Sample>& canvas, const WorkForm& form, IKroHandles* handles,
                        std::int64_t bandBytes, RenderedRows& out);
