// The compositor's clipping groups: a base (a layer or a group) and the layers clipped
// to it, blended with it as a group or each on its own.
// What each member does is said where Compositor.h declares it.
#include "render/Compositor.h"

namespace compositing {

namespace {

// part's rows written over the same rectangle of whole (part lies within it).
template <typename Sample>
void CopyInto(const WorkImage<Sample>& part, WorkImage<Sample>& whole) {
    const PixelRect rect = Intersect(part.Rect(), whole.Rect());
    if (rect.Empty()) return;
    const std::size_t bytes = std::size_t(rect.Width()) * std::size_t(part.Channels()) * sizeof(Sample);
    for (std::int32_t y = rect.top; y < rect.bottom; ++y) std::memcpy(whole.At(rect.left, y), part.At(rect.left, y), bytes);
}

}  // namespace

template <typename Sample>
KroResult Compositor<Sample>::RenderGroupClipping(std::int32_t marker, std::int32_t folder, std::int32_t end,
                                                  WorkImage<Sample>& target) {
    WorkImage<Sample> group(document_.handles);
    if (!group.Allocate(target.Rect(), form_.Channels())) return kKroErr_OutOfMemory;
    KroResult result = RenderGroup(marker, folder, group);
    if (result == kKroOk && PassesThrough(folder)) {
        // Its layers blend with what lies below: the group drawn onto a
        // copy of the target, and the colours that, at the group's own
        // alpha, give that over the target become the base's.
        WorkImage<Sample> after(document_.handles);
        if (!CopyImage(target, after)) return kKroErr_OutOfMemory;
        result = RenderGroup(marker, folder, after);
        if (result == kKroOk) TakeColoursOver(target, after, group);
    }
    Placement clipped;
    clipped.atop = true;
    for (std::int32_t k = folder + 1; k < end && result == kKroOk; ++k)
        if (Visible(k)) result = DrawLayer(k, group, clipped);
    if (result != kKroOk) return result;
    PreparedLayer<Sample> whole(document_.handles);
    Composite(whole, group, LayerBlend{}, Placement{}, target);
    return kKroOk;
}

template <typename Sample>
void Compositor<Sample>::TakeColoursOver(const WorkImage<Sample>& below, const WorkImage<Sample>& after,
                                         WorkImage<Sample>& layer) {
    const PixelRect rect = layer.Rect();
    const int channels = form_.Channels();
    for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
        const Sample* b = below.At(rect.left, y);
        const Sample* r = after.At(rect.left, y);
        Sample* l = layer.At(rect.left, y);
        for (std::int32_t x = 0; x < rect.Width(); ++x, b += channels, r += channels, l += channels) {
            const float a = UnitOf(l[channels - 1]);
            if (!(a > 0.0f)) continue;
            const float ab = UnitOf(b[channels - 1]), ar = UnitOf(r[channels - 1]);
            for (int c = 0; c < channels - 1; ++c)
                l[c] = SampleOf<Sample>((ar * UnitOf(r[c]) - (1.0f - a) * ab * UnitOf(b[c])) / a);
        }
    }
}

template <typename Sample>
KroResult Compositor<Sample>::BaseCoverage(std::int32_t base, WorkImage<Sample>& shape) {
    PreparedLayer<Sample> layer(document_.handles);
    KroResult result = Prepare(base, layer, true);
    if (result != kKroOk || !layer.pixels.Held()) return result;
    const PixelRect rect = layer.pixels.Rect();
    if (!shape.Allocate(rect, 1)) return kKroErr_OutOfMemory;
    const int channels = form_.Channels();
    for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
        layer.masks.Row(rect.left, y, rect.Width(), maskRow_.At(0, 0));
        const Sample* in = layer.pixels.At(rect.left, y);
        Sample* out = shape.At(rect.left, y);
        for (std::int32_t x = 0; x < rect.Width(); ++x)
            out[x] = SampleOf<Sample>(UnitOf(in[std::size_t(x) * channels + channels - 1]) * UnitOf(maskRow_.At(0, 0)[x]) *
                                      layer.blend.opacity);
    }
    return kKroOk;
}

template <typename Sample>
KroResult Compositor<Sample>::RenderClipping(std::int32_t base, std::int32_t end, WorkImage<Sample>& target) {
    PreparedLayer<Sample> layer(document_.handles);
    KroResult result = Prepare(base, layer, true);
    if (result != kKroOk) return result;
    if (!layer.info.clippedAsGroup) {
        result = DrawLayer(base, target, Placement{});
        WorkImage<Sample> shape(document_.handles);
        if (result == kKroOk) result = BaseCoverage(base, shape);
        if (result != kKroOk || !shape.Held()) return result;
        Placement clipped;
        clipped.clipShape = &shape;
        for (std::int32_t k = base + 1; k < end && result == kKroOk; ++k)
            if (Visible(k)) result = DrawLayer(k, target, clipped);
        return result;
    }
    if (!layer.pixels.Held()) {
        NoteContentWithoutPixels(base, layer.info);
        return kKroOk;
    }
    // Blended as a group: the base drawn alone, the clipped layers within
    // its alpha, then the whole with the base's mode and opacity. The base's
    // effects are those of the whole: its shadows and outer glows below it,
    // its overlays and inner effects over the clipped layers too.
    UndrawnNote undrawn;
    const LayerCall call{document_, stream_, base, layer.info, &undrawn};
    const bool effects = (layer.info.content & kContent_Effects) != 0;
    const bool drewBelow = effects && DrawEffectsBelow(call, RowsOf(layer.pixels, form_), RowsOf(target, form_));
    WorkImage<Sample> group(document_.handles);
    result = DrawClippedGroup(base, end, layer, effects ? 1.0f : layer.blend.fill, group, target.Rect());
    if (result != kKroOk) return result;
    // The inner effects are laid out over the base's whole rectangle, as its
    // own pixels give it: the group within the canvas, the base beyond it.
    WorkImage<Sample> styled(document_.handles);
    bool drewInside = false;
    if (effects) {
        if (!CopyImage(layer.pixels, styled)) return kKroErr_OutOfMemory;
        CopyInto(group, styled);
        drewInside = DrawEffectsInside(call, RowsOf(styled, form_), layer.blend.fill);
        if (!drewInside && layer.blend.fill < 1.0f)
            result = DrawClippedGroup(base, end, layer, layer.blend.fill, group, target.Rect());
        if (result != kKroOk) return result;
    }
    if (effects && !drewBelow) {
        NoteSkip(report_, base, kRenderSkip_Effects);
        if (report_ != nullptr) report_->undrawnStyle |= undrawn.style;
    }
    LayerBlend whole = layer.blend;
    whole.fill = 1.0f;
    PreparedLayer<Sample> unmasked(document_.handles);
    unmasked.ranges = layer.ranges;
    Composite(unmasked, drewInside ? styled : group, whole, Placement{}, target);
    return kKroOk;
}

template <typename Sample>
KroResult Compositor<Sample>::DrawClippedGroup(std::int32_t base, std::int32_t end, const PreparedLayer<Sample>& layer,
                                               float fill, WorkImage<Sample>& group, const PixelRect& within) {
    if (!group.Allocate(Intersect(layer.pixels.Rect(), within), form_.Channels())) return kKroErr_OutOfMemory;
    LayerBlend own = layer.blend;
    own.mode = BlendMode::Normal;
    own.opacity = 1.0f;
    own.fill = fill;
    Placement alone;
    alone.useRanges = false;
    Composite(layer, layer.pixels, own, alone, group);
    Placement clipped;
    clipped.atop = true;
    KroResult result = kKroOk;
    for (std::int32_t k = base + 1; k < end && result == kKroOk; ++k)
        if (Visible(k)) result = DrawLayer(k, group, clipped);
    return result;
}

template class Compositor<std::uint8_t>;
template class Compositor<std::uint16_t>;
template class Compositor<float>;

}  // namespace compositing
