#include "render/LayerMasks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <type_traits>

#include "render/DescribedFill.h"
#include "render/VectorMaskImage.h"

namespace {

bool HasChannel(const PS30Layer& layer, std::int32_t id) {
    const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
    for (int k = 0; k < kept; ++k)
        if (layer.channelIds[k] == id) return true;
    return false;
}

// Photoshop's feather reaches no further than this many pixels.
constexpr double kMostFeather = 1000.0;

// Photoshop's feather is a Gaussian whose sigma is the radius, sampled at
// whole pixels, cut at 3.72 sigma (where a weight falls to 1/1000 of the
// peak's) and normalised so that a flat mask stays flat.
constexpr double kKernelReachSigmas = 3.72;
// Beyond this sigma three box blurs stand in (within 2.5 levels of the
// Gaussian across an edge), so that the work per pixel stops growing with
// the radius.
constexpr double kMostExactSigma = 16.0;

int KernelReach(double sigma) { return static_cast<int>(std::ceil(kKernelReachSigmas * sigma)); }

// The kernel's weights for offsets 0..reach (symmetric), summing to 1 over -reach..reach.
void GaussianWeights(double sigma, int reach, float* weights) {
    double total = 0.0;
    for (int i = 0; i <= reach; ++i) {
        const double w = std::exp(-double(i) * i / (2.0 * sigma * sigma));
        weights[i] = static_cast<float>(w);
        total += i == 0 ? w : 2.0 * w;
    }
    for (int i = 0; i <= reach; ++i) weights[i] = static_cast<float>(weights[i] / total);
}

// Three box widths whose repeated blur approximates a Gaussian of sigma.
std::array<int, 3> BoxRadii(double sigma) {
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int smaller = static_cast<int>(std::lround(m));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i) radii[std::size_t(i)] = ((i < smaller ? lower : upper) - 1) / 2;
    return radii;
}

// Copies a line of `count` values `step` apart into line[r..r+count), with
// `outside` r values either side.
void PadLine(const float* values, std::size_t step, std::int64_t count, int r, float outside, float* line) {
    for (std::int64_t i = 0; i < count; ++i) line[i + r] = values[std::size_t(i) * step];
    for (int i = 0; i < r; ++i) line[i] = line[count + r + i] = outside;
}

// One box blur of radius r along a line; line holds count + 2r scratch floats.
void BoxLine(float* values, std::size_t step, std::int64_t count, int r, float outside, float* line) {
    PadLine(values, step, count, r, outside, line);
    double sum = 0.0;
    for (int i = 0; i < 2 * r + 1; ++i) sum += line[i];
    const double scale = 1.0 / (2 * r + 1);
    for (std::int64_t i = 0; i < count; ++i) {
        values[std::size_t(i) * step] = static_cast<float>(sum * scale);
        if (i + 1 < count) sum += double(line[i + 2 * r + 1]) - line[i];
    }
}

// The Gaussian along a line; weights as GaussianWeights gives them.
void GaussianLine(float* values, std::size_t step, std::int64_t count, int reach, const float* weights,
                  float outside, float* line) {
    PadLine(values, step, count, reach, outside, line);
    for (std::int64_t i = 0; i < count; ++i) {
        const float* centre = line + i + reach;
        double sum = double(weights[0]) * centre[0];
        for (int k = 1; k <= reach; ++k) sum += double(weights[k]) * (double(centre[-k]) + centre[k]);
        values[std::size_t(i) * step] = static_cast<float>(sum);
    }
}

}  // namespace

template <typename Sample>
KroResult FeatherMask(WorkImage<Sample>& image, double feather, std::uint8_t outside, IKroHandles* handles,
                      const PixelRect& canvas) {
    if (!(feather > 0.0) || !image.Held()) return kKroOk;
    const double sigma = std::min(feather, kMostFeather);
    const bool exact = sigma <= kMostExactSigma;
    const std::array<int, 3> radii = BoxRadii(sigma);
    const int reach = exact ? KernelReach(sigma) : radii[0] + radii[1] + radii[2];
    if (reach == 0) return kKroOk;
    const PixelRect from = image.Rect();
    // Only what can reach the canvas is blurred.
    const PixelRect around{canvas.left - reach, canvas.top - reach, canvas.right + reach, canvas.bottom + reach};
    const PixelRect wide =
        Intersect(PixelRect{from.left - reach, from.top - reach, from.right + reach, from.bottom + reach}, around);
    if (wide.Empty()) return kKroOk;
    const float out = outside / 255.0f;
    WorkImage<float> field(handles), scratch(handles), weights(handles);
    if (!field.Allocate(wide, 1)) return kKroErr_OutOfMemory;
    if (!scratch.Allocate(PixelRect{0, 0, std::max(wide.Width(), wide.Height()) + 2 * reach + 2, 1}, 1))
        return kKroErr_OutOfMemory;
    if (!weights.Allocate(PixelRect{0, 0, reach + 1, 1}, 1)) return kKroErr_OutOfMemory;
    for (std::int32_t y = wide.top; y < wide.bottom; ++y)
        for (std::int32_t x = wide.left; x < wide.right; ++x) {
            const bool inside = x >= from.left && x < from.right && y >= from.top && y < from.bottom;
            *field.At(x, y) = inside ? UnitOf<Sample>(*image.At(x, y)) : out;
        }
    float* line = scratch.At(0, 0);
    if (exact) {
        float* w = weights.At(0, 0);
        GaussianWeights(sigma, reach, w);
        for (std::int32_t y = wide.top; y < wide.bottom; ++y)
            GaussianLine(field.At(wide.left, y), 1, wide.Width(), reach, w, out, line);
        for (std::int32_t x = wide.left; x < wide.right; ++x)
            GaussianLine(field.At(x, wide.top), std::size_t(wide.Width()), wide.Height(), reach, w, out, line);
    } else {
        for (const int r : radii) {
            if (r == 0) continue;
            for (std::int32_t y = wide.top; y < wide.bottom; ++y)
                BoxLine(field.At(wide.left, y), 1, wide.Width(), r, out, line);
            for (std::int32_t x = wide.left; x < wide.right; ++x)
                BoxLine(field.At(x, wide.top), std::size_t(wide.Width()), wide.Height(), r, out, line);
        }
    }
    WorkImage<Sample> result(handles);
    if (!result.Allocate(wide, 1)) return kKroErr_OutOfMemory;
    for (std::int32_t y = wide.top; y < wide.bottom; ++y)
        for (std::int32_t x = wide.left; x < wide.right; ++x)
            *result.At(x, y) = SampleOf<Sample>(*field.At(x, y));
    image = std::move(result);
    return kKroOk;
}

template <typename Sample>
KroResult LayerMasks<Sample>::LoadOne(CPS30Document& document, DocumentStream& stream, std::int32_t index,
                                      std::int32_t channelId, const LayerMaskShape& stored, std::uint8_t density,
                                      double feather, const WorkForm& form, WorkImage<Sample>& image, Shape& shape,
                                      bool& used) {
    used = false;
    if (!stored.present || stored.disabled || !HasChannel(document.layers[index], channelId)) return kKroOk;
    const PixelRect rect{stored.left, stored.top, stored.right, stored.bottom};
    KroResult result = DecodeMask(document, stream, index, channelId, rect, form, image);
    if (result != kKroOk) return result;
    shape.outside = stored.defaultColor;
    shape.density = density / 255.0f;
    shape.invert = stored.inverted;
    result = FeatherMask(image, feather, stored.defaultColor, document.handles,
                         PixelRect{0, 0, document.file.header.width, document.file.header.height});
    if (result != kKroOk) return result;
    used = true;
    return kKroOk;
}

template <typename Sample>
KroResult LayerMasks<Sample>::Load(CPS30Document& document, DocumentStream& stream, std::int32_t index,
                                   const LayerRenderInfo& info, const WorkForm& form, bool described) {
    const PS30Layer& layer = document.layers[index];
    // A Lab mask is read folded into the layer's alpha (the pixel output
    // delivers the mode's channels only as RGB).
    if (form.lab) return kKroOk;
    // A fill or shape layer's stored pixels are its rendering, cut by its
    // vector mask already (and a stroke reaching past it); a fill layer drawn
    // from its description (render/DescribedFill.h) is cut by its vector
    // mask as the pixels of any other layer are.
    const bool storedFill = (info.content & kFillContent) != 0 && !described && !LayerRect(layer).Empty();
    const bool rendered = storedFill || ((info.content & kContent_VectorStroke) != 0 && !described);
    bool vectorPixels = false;
    if (info.realMask.present && HasChannel(layer, -3)) {
        // Where a layer has both a vector and a pixel mask, the pixel mask is
        // stored apart (-3, over the second rectangle) and the first channel
        // is the vector mask's pixels; a fill layer's first channel is what
        // was rendered from both, so its pixel mask alone counts, with the
        // vector mask taken from its path where the fill is drawn here.
        KroResult result = LoadOne(document, stream, index, -3, info.realMask, info.userMaskDensity,
                                   info.userMaskFeather, form, second_, secondShape_, secondUsed_);
        if (result != kKroOk || storedFill) return result;
        vectorPixels = !described && HasChannel(layer, -2);
        if (vectorPixels)
            return LoadOne(document, stream, index, -2, info.firstMask, info.vectorMaskDensity,
                           info.vectorMaskFeather, form, first_, firstShape_, firstUsed_);
    } else {
        // Otherwise the first mask is the user mask, or the vector mask's
        // pixels when its flags say it was rendered from other data.
        LayerMaskShape first = info.firstMask;
        if (!first.present && layer.hasUserMask) {
            first.present = true;
            first.top = layer.maskTop;
            first.left = layer.maskLeft;
            first.bottom = layer.maskBottom;
            first.right = layer.maskRight;
            first.defaultColor = layer.maskDefaultColor;
            first.disabled = !layer.maskEnabled;
            first.inverted = layer.maskInvert != 0;
        }
        const bool vector = first.fromVector;
        vectorPixels = vector && HasChannel(layer, -2);
        const KroResult result = LoadOne(document, stream, index, -2, first,
                                         vector ? info.vectorMaskDensity : info.userMaskDensity,
                                         vector ? info.vectorMaskFeather : info.userMaskFeather, form, first_,
                                         firstShape_, firstUsed_);
        if (result != kKroOk) return result;
    }
    if (vectorPixels || rendered || (info.content & kContent_VectorMask) == 0) return kKroOk;
    if (!firstUsed_) return LoadPath(document, stream, index, info, first_, firstShape_, firstUsed_);
    if (!secondUsed_) return LoadPath(document, stream, index, info, second_, secondShape_, secondUsed_);
    return kKroOk;
}

template <typename Sample>
KroResult LayerMasks<Sample>::LoadPath(CPS30Document& document, DocumentStream& stream, std::int32_t index,
                                       const LayerRenderInfo& info, WorkImage<Sample>& image, Shape& shape,
                                       bool& used) {
    used = false;
    VectorPath path;
    bool found = false;
    // A path that does not read fails as a damaged mask channel does: the
    // compositor leaves the layer out, reported, rather than draw it uncut.
    KroResult result = ReadLayerVectorPath(stream, document.file.header.version, document.layers[index], path, found);
    if (result != kKroOk || !found || path.disabled) return result;
    const std::int32_t width = document.file.header.width, height = document.file.header.height;
    const PixelRect canvas{0, 0, width, height};
    result = RasterizeVectorMask(path, width, height, canvas, document.handles, image);
    if (result != kKroOk) return result;
    shape.outside = path.startsFilled ? 255 : 0;
    shape.density = info.vectorMaskDensity / 255.0f;
    shape.invert = path.inverted;
    result = FeatherMask(image, info.vectorMaskFeather, shape.outside, document.handles, canvas);
    if (result != kKroOk) return result;
    used = true;
    return kKroOk;
}

template <typename Sample>
void LayerMasks<Sample>::Apply(const WorkImage<Sample>& image, const Shape& shape, std::int32_t x, std::int32_t y,
                               std::int32_t count, Sample* out, bool multiply) {
    const PixelRect rect = image.Rect();
    const bool rowInside = y >= rect.top && y < rect.bottom;
    const float outside = shape.outside / 255.0f;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t px = x + i;
        float m = rowInside && px >= rect.left && px < rect.right ? UnitOf<Sample>(*image.At(px, y)) : outside;
        if (shape.invert) m = 1.0f - m;
        m = 1.0f - shape.density * (1.0f - m);
        out[i] = multiply ? SampleOf<Sample>(m * UnitOf<Sample>(out[i])) : SampleOf<Sample>(m);
    }
}

template <typename Sample>
void LayerMasks<Sample>::Row(std::int32_t x, std::int32_t y, std::int32_t count, Sample* out) const {
    bool written = false;
    if (firstUsed_) {
        Apply(first_, firstShape_, x, y, count, out, false);
        written = true;
    }
    if (secondUsed_) {
        Apply(second_, secondShape_, x, y, count, out, written);
        written = true;
    }
    if (!written) std::fill(out, out + count, OpaqueSample<Sample>());
}

template class LayerMasks<std::uint8_t>;
template class LayerMasks<std::uint16_t>;
template class LayerMasks<float>;
template KroResult FeatherMask(WorkImage<std::uint8_t>&, double, std::uint8_t, IKroHandles*, const PixelRect&);
template KroResult FeatherMask(WorkImage<std::uint16_t>&, double, std::uint8_t, IKroHandles*, const PixelRect&);
template KroResult FeatherMask(WorkImage<float>&, double, std::uint8_t, IKroHandles*, const PixelRect&);
