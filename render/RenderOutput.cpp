#include "render/RenderOutput.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "document/HostHandle.h"
#include "pixels/LabKernels.h"
#include "pixels/SrgbQuantizer.h"

namespace {

// Delivered samples: 8 bits for 8-bit canvases, 16 bits for the others.
template <typename Sample>
using Delivered = std::conditional_t<std::is_same_v<Sample, std::uint8_t>, std::uint8_t, std::uint16_t>;

template <typename Sample>
Delivered<Sample> Colour(Sample v, const SrgbQuantizer* curve) {
    if constexpr (std::is_same_v<Sample, float>)
        return static_cast<std::uint16_t>(curve->Level(UnitInterval(v)));
    else
        return v;
}
template <typename Sample>
Delivered<Sample> Alpha(Sample v) {
    if constexpr (std::is_same_v<Sample, float>)
        return static_cast<std::uint16_t>(LinearLevel(UnitInterval(v), 65535));
    else
        return v;
}

// Stored inks (maximum: no ink) multiplied by the black.
template <typename Sample>
Sample MultiplyByBlack(Sample ink, Sample black) {
    if constexpr (std::is_same_v<Sample, std::uint8_t>) {
        const unsigned t = unsigned(ink) * black + 128;
        return static_cast<Sample>((t + (t >> 8)) >> 8);
    } else if constexpr (std::is_same_v<Sample, std::uint16_t>) {
        return static_cast<Sample>((std::uint64_t(ink) * black + 32767) / 65535);
    } else {
        return ink * black;
    }
}

template <typename Sample>
void ConvertRow(const Sample* in, const WorkForm& form, std::int32_t width, const SrgbQuantizer* curve,
                Delivered<Sample>* out) {
    for (std::int32_t x = 0; x < width; ++x, out += 4) {
        switch (form.space) {
            case ColourSpace::Rgb:
                for (int c = 0; c < 3; ++c) out[c] = Colour(in[c], curve);
                out[3] = Alpha(in[3]);
                in += 4;
                break;
            case ColourSpace::Gray:
                out[0] = out[1] = out[2] = Colour(in[0], curve);
                out[3] = Alpha(in[1]);
                in += 2;
                break;
            case ColourSpace::Cmyk:
                for (int c = 0; c < 3; ++c) out[c] = Colour(MultiplyByBlack(in[c], in[3]), curve);
                out[3] = Alpha(in[4]);
                in += 5;
                break;
        }
    }
}

// L, a and b rows to RGB as Lab is delivered, the alpha kept.
template <typename Sample>
KroResult DeliverLab(const WorkImage<Sample>& canvas, IKroHandles* handles, std::int64_t bandRows, std::size_t rowBytes,
                     RenderedRows& out) {
    const PixelRect rect = canvas.Rect();
    const std::unique_ptr<LabToRgb> convert = LabToRgb::Make(sizeof(Sample) == 1 ? 8 : 16);
    WorkImage<Sample> planes(handles);  // one row: L, a, b, then R, G, B, each apart
    if (!convert || !planes.Allocate(PixelRect{0, 0, rect.Width(), 6}, 1)) return kKroErr_OutOfMemory;
    HostHandle band(handles);
    if (!band.Allocate(std::uint64_t(rowBytes) * std::uint64_t(bandRows))) return kKroErr_OutOfMemory;
    for (std::int32_t first = rect.top; first < rect.top + rect.Height(); first += std::int32_t(bandRows)) {
        const std::int32_t rows = std::min<std::int32_t>(std::int32_t(bandRows), rect.top + rect.Height() - first);
        for (std::int32_t r = 0; r < rows; ++r) {
            const Sample* in = canvas.At(rect.left, first + r);
            Sample* plane[6];
            for (int p = 0; p < 6; ++p) plane[p] = planes.At(0, p);
            for (std::int32_t x = 0; x < rect.Width(); ++x)
                for (int c = 0; c < 3; ++c) plane[c][x] = in[4 * std::size_t(x) + std::size_t(c)];
            if constexpr (sizeof(Sample) == 1)
                convert->Row8(plane[0], plane[1], plane[2], std::size_t(rect.Width()), {plane[3], plane[4], plane[5]});
            else
                convert->Row16(plane[0], plane[1], plane[2], std::size_t(rect.Width()), {plane[3], plane[4], plane[5]});
            auto* target = reinterpret_cast<Sample*>(band.Data() + std::size_t(r) * rowBytes);
            for (std::int32_t x = 0; x < rect.Width(); ++x) {
                for (int c = 0; c < 3; ++c) target[4 * std::size_t(x) + std::size_t(c)] = plane[3 + c][x];
                target[4 * std::size_t(x) + 3] = in[4 * std::size_t(x) + 3];
            }
        }
        const KroResult result = out.PutRows(first - rect.top, rows, band.Data(), rowBytes);
        if (result != kKroOk) return result;
    }
    return kKroOk;
}

}  // namespace

template <typename Sample>
KroResult DeliverCanvas(const WorkImage<Sample>& canvas, const WorkForm& form, IKroHandles* handles,
                        std::int64_t bandBytes, RenderedRows& out) {
    const PixelRect rect = canvas.Rect();
    const std::size_t rowBytes = std::size_t(rect.Width()) * 4 * sizeof(Delivered<Sample>);
    if (rowBytes == 0) return kKroOk;
    const std::int64_t bandRows =
        std::clamp<std::int64_t>(bandBytes / std::int64_t(rowBytes), 1, std::max<std::int32_t>(rect.Height(), 1));
    if constexpr (!std::is_same_v<Sample, float>) {
        if (form.lab) return DeliverLab(canvas, handles, bandRows, rowBytes, out);
        if (form.space == ColourSpace::Rgb) {  // the canvas rows are the delivered rows
            for (std::int32_t first = rect.top; first < rect.top + rect.Height(); first += std::int32_t(bandRows)) {
                const std::int32_t rows =
                    std::min<std::int32_t>(std::int32_t(bandRows), rect.top + rect.Height() - first);
                const auto* start = reinterpret_cast<const std::uint8_t*>(canvas.At(rect.left, first));
                const KroResult result = out.PutRows(first - rect.top, rows, start, rowBytes);
                if (result != kKroOk) return result;
            }
            return kKroOk;
        }
    }
    std::unique_ptr<SrgbQuantizer> curve;
    if constexpr (std::is_same_v<Sample, float>) {
        curve = SrgbQuantizer::Make(65535);
        if (!curve) return kKroErr_OutOfMemory;
    }
    HostHandle band(handles);
    if (!band.Allocate(std::uint64_t(rowBytes) * std::uint64_t(bandRows))) return kKroErr_OutOfMemory;
    for (std::int32_t first = rect.top; first < rect.top + rect.Height(); first += std::int32_t(bandRows)) {
        const std::int32_t rows = std::min<std::int32_t>(std::int32_t(bandRows), rect.top + rect.Height() - first);
        for (std::int32_t r = 0; r < rows; ++r) {
            auto* target = reinterpret_cast<Delivered<Sample>*>(band.Data() + std::size_t(r) * rowBytes);
            ConvertRow(canvas.At(rect.left, first + r), form, rect.Width(), curve.get(), target);
        }
        const KroResult result = out.PutRows(first - rect.top, rows, band.Data(), rowBytes);
        if (result != kKroOk) return result;
    }
    return kKroOk;
}

template KroResult DeliverCanvas(const WorkImage<std::uint8_t>&, const WorkForm&, IKroHandles*, std::int64_t,
                                 RenderedRows&);
template KroResult DeliverCanvas(const WorkImage<std::uint16_t>&, const WorkForm&, IKroHandles*, std::int64_t,
                                 RenderedRows&);
template KroResult DeliverCanvas(const WorkImage<float>&, const WorkForm&, IKroHandles*, std::int64_t, RenderedRows&);
