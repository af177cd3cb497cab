// A vector mask the file stores no pixels of, rasterized from its path into
// a one-sample image over the canvas, band by band (the work blocks from the
// host's handle service).
#pragma once

#include "document/VectorPath.h"
#include "host/KroInterfaces.h"
#include "render/WorkImage.h"

// The path's coverage (before its inverted flag) over `rect`; a path whose
// curves would take more work than any real one (PathCoverageBand) fails as
// kKroErr_BadFormat, holding nothing.
template <typename Sample>
KroResult RasterizeVectorMask(const VectorPath& path, std::int32_t documentWidth, std::int32_t documentHeight,
                              const PixelRect& rect, IKroHandles* handles, WorkImage<Sample>& image);
