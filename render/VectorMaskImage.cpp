#include "render/VectorMaskImage.h"

#include <algorithm>
#include <type_traits>

#include "document/HostHandle.h"
#include "render/PathCoverage.h"

namespace {

constexpr std::int32_t kBandRows = 64;
// Each band looks at every curve of the path: more looks than this are more
// than any real path over any real canvas takes.
constexpr std::uint64_t kMostCurveLooks = std::uint64_t{1} << 28;

std::uint64_t KnotsOf(const VectorPath& path) {
    std::uint64_t knots = 0;
    for (const Subpath& subpath : path.subpaths) knots += subpath.knots.size();
    return knots;
}

template <typename Sample>
Sample FromUnit(float v) {
    if constexpr (std::is_same_v<Sample, float>) return v;
    else return static_cast<Sample>(std::clamp(v, 0.0f, 1.0f) * SampleMaximum<Sample>() + 0.5f);
}

}  // namespace

template <typename Sample>
KroResult RasterizeVectorMask(const VectorPath& path, std::int32_t documentWidth, std::int32_t documentHeight,
                              const PixelRect& rect, IKroHandles* handles, WorkImage<Sample>& image) {
    if (rect.Empty()) return kKroOk;
    const std::uint64_t bands = (std::uint64_t(rect.Height()) + kBandRows - 1) / kBandRows;
    if (KnotsOf(path) * bands > kMostCurveLooks) return kKroErr_BadFormat;
    if (!image.Allocate(rect, 1)) return kKroErr_OutOfMemory;
    const PixelRect widest{rect.left, rect.top, rect.right, rect.top + std::min(kBandRows, rect.Height())};
    const std::size_t scratchFloats = PathCoverageScratch(widest);
    const std::size_t bandFloats = std::size_t(widest.Width()) * std::size_t(widest.Height());
    HostHandle block(handles);
    if (!block.Allocate(std::uint64_t(scratchFloats + bandFloats) * sizeof(float))) {
        image.Free();
        return kKroErr_OutOfMemory;
    }
    auto* floats = reinterpret_cast<float*>(block.Data());
    float* coverage = floats + scratchFloats;
    for (std::int32_t top = rect.top; top < rect.bottom; top += kBandRows) {
        const PixelRect band{rect.left, top, rect.right, std::min(top + kBandRows, rect.bottom)};
        if (!PathCoverageBand(path, documentWidth, documentHeight, band, std::span<float>(floats, scratchFloats),
                              coverage)) {
            image.Free();
            return kKroErr_BadFormat;
        }
        const float* in = coverage;
        for (std::int32_t y = band.top; y < band.bottom; ++y, in += band.Width()) {
            Sample* out = image.At(band.left, y);
            for (std::int32_t x = 0; x < band.Width(); ++x) out[x] = FromUnit<Sample>(in[x]);
        }
    }
    return kKroOk;
}

template KroResult RasterizeVectorMask(const VectorPath&, std::int32_t, std::int32_t, const PixelRect&, IKroHandles*,
                                       WorkImage<std::uint8_t>&);
template KroResult RasterizeVectorMask(const VectorPath&, std::int32_t, std::int32_t, const PixelRect&, IKroHandles*,
                                       WorkImage<std::uint16_t>&);
template KroResult RasterizeVectorMask(const VectorPath&, std::int32_t, std::int32_t, const PixelRect&, IKroHandles*,
                                       WorkImage<float>&);
