#include "render/LayerMasks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace {

template <typename Sample>
Sample FromUnit(float v) {
    if constexpr (std::is_same_v<Sample, float>) return v;
    else return static_cast<Sample>(v * SampleMaximum<Sample>() + 0.5f);
}
template <typename Sample>
float ToUnit(Sample v) {
    return static_cast<float>(v) / SampleMaximum<Sample>();
}

bool HasChannel(const PS30Layer& layer, std::int32_t id) {
    const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
    for (int k = 0; k < kept; ++k)
        if (layer.channelIds[k] == id) return true;
    return false;
}

// Gaussian weights of the feather radius (sigma half the radius), centre first.
std::vector<float> GaussianWeights(double feather) {
    const double sigma = std::max(feather / 2.0, 0.3);
    const int reach = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<float> weights(std::size_t(reach) + 1);
    double sum = 0.0;
    for (int i = 0; i <= reach; ++i) {
        weights[std::size_t(i)] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
        sum += (i == 0 ? 1.0 : 2.0) * weights[std::size_t(i)];
    }
    for (float& w : weights) w = static_cast<float>(w / sum);
    return weights;
}

}  // namespace

template <typename Sample>
KroResult FeatherMask(WorkImage<Sample>& image, double feather, std::uint8_t outside, IKroHandles* handles) {
    if (!(feather > 0.0) || !image.Held()) return kKroOk;
    std::vector<float> weights;
    try {
        weights = GaussianWeights(feather);
    } catch (const std::bad_alloc&) {
        return kKroErr_OutOfMemory;
    }
    const int reach = int(weights.size()) - 1;
    const PixelRect from = image.Rect();
    const PixelRect wide{from.left - reach, from.top - reach, from.right + reach, from.bottom + reach};
    const float out = outside / 255.0f;
    WorkImage<float> horizontal(handles), vertical(handles);
    if (!horizontal.Allocate(wide, 1)) return kKroErr_OutOfMemory;
    auto source = [&](std::int32_t x, std::int32_t y) {
        if (x < from.left || x >= from.right || y < from.top || y >= from.bottom) return out;
        return ToUnit<Sample>(*image.At(x, y));
    };
    for (std::int32_t y = wide.top; y < wide.bottom; ++y)
        for (std::int32_t x = wide.left; x < wide.right; ++x) {
            float sum = weights[0] * source(x, y);
            for (int i = 1; i <= reach; ++i) sum += weights[std::size_t(i)] * (source(x - i, y) + source(x + i, y));
            *horizontal.At(x, y) = sum;
        }
    WorkImage<Sample> result(handles);
    if (!result.Allocate(wide, 1)) return kKroErr_OutOfMemory;
    auto across = [&](std::int32_t x, std::int32_t y) {
        return y < wide.top || y >= wide.bottom ? out : *horizontal.At(x, y);
    };
    for (std::int32_t y = wide.top; y < wide.bottom; ++y)
        for (std::int32_t x = wide.left; x < wide.right; ++x) {
            float sum = weights[0] * across(x, y);
            for (int i = 1; i <= reach; ++i) sum += weights[std::size_t(i)] * (across(x, y - i) + across(x, y + i));
            *result.At(x, y) = FromUnit<Sample>(std::clamp(sum, 0.0f, 1.0f));
        }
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
    result = FeatherMask(image, feather, stored.defaultColor, document.handles);
    if (result != kKroOk) return result;
    used = true;
    return kKroOk;
}

template <typename Sample>
KroResult LayerMasks<Sample>::Load(CPS30Document& document, DocumentStream& stream, std::int32_t index,
                                   const LayerRenderInfo& info, const WorkForm& form) {
    const PS30Layer& layer = document.layers[index];
    const bool twoMasks = info.realMask.present && HasChannel(layer, -3);
    // The first mask is the vector mask's pixels when its flags say it was
    // rendered from other data, or when a second (painted) mask follows.
    const bool vectorFirst = info.firstMask.fromVector || twoMasks;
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
    KroResult result = LoadOne(document, stream, index, -2, first,
                               vectorFirst ? info.vectorMaskDensity : info.userMaskDensity,
                               vectorFirst ? info.vectorMaskFeather : info.userMaskFeather, form, first_,
                               firstShape_, firstUsed_);
    if (result != kKroOk || !twoMasks) return result;
    return LoadOne(document, stream, index, -3, info.realMask, info.userMaskDensity, info.userMaskFeather, form,
                   second_, secondShape_, secondUsed_);
}

template <typename Sample>
void LayerMasks<Sample>::Apply(const WorkImage<Sample>& image, const Shape& shape, std::int32_t x, std::int32_t y,
                               std::int32_t count, Sample* out, bool multiply) {
    const PixelRect rect = image.Rect();
    const bool rowInside = y >= rect.top && y < rect.bottom;
    const float outside = shape.outside / 255.0f;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t px = x + i;
        float m = rowInside && px >= rect.left && px < rect.right ? ToUnit<Sample>(*image.At(px, y)) : outside;
        if (shape.invert) m = 1.0f - m;
        m = 1.0f - shape.density * (1.0f - m);
        out[i] = multiply ? FromUnit<Sample>(m * ToUnit<Sample>(out[i])) : FromUnit<Sample>(m);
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
template KroResult FeatherMask(WorkImage<std::uint8_t>&, double, std::uint8_t, IKroHandles*);
template KroResult FeatherMask(WorkImage<std::uint16_t>&, double, std::uint8_t, IKroHandles*);
template KroResult FeatherMask(WorkImage<float>&, double, std::uint8_t, IKroHandles*);
