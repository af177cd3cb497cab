// The compositor's layers: a level of the tree walked, and each layer's pixels, masks,
// blending ranges, adjustment, effects and knockout composited onto its target.
// What each member does is said where Compositor.h declares it.
#include "render/Compositor.h"
#include "render/DescribedFill.h"

namespace compositing {

namespace {

// Only the last channel, the alpha, is written; the colours stay.
template <typename Sample>
void MakeOpaque(WorkImage<Sample>& image) {
    const PixelRect rect = image.Rect();
    const int channels = image.Channels();
    for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
        Sample* pixel = image.At(rect.left, y);
        for (std::int32_t x = rect.left; x < rect.right; ++x, pixel += channels) pixel[channels - 1] = OpaqueSample<Sample>();
    }
}

}  // namespace

// Must succeed before anything is drawn: the row code writes into these one-row buffers without
// checking them. The width has to cover the widest row composited, and a width below 1 is raised
// to 1. Rows start at index 0 whatever the layer's left edge is.
template <typename Sample>
KroResult Compositor<Sample>::Begin(std::int32_t width) {
    if (!maskRow_.Allocate(PixelRect{0, 0, std::max(width, 1), 1}, 1)) return kKroErr_OutOfMemory;
    if (!saved_.Allocate(PixelRect{0, 0, std::max(width, 1), 1}, 1)) return kKroErr_OutOfMemory;
    if (!knockRow_.Allocate(PixelRect{0, 0, std::max(width, 1), 1}, form_.Channels())) return kKroErr_OutOfMemory;
    return kKroOk;
}

// Walks upwards by index, so lower layers are drawn first. A group's marker comes before its
// contents and its folder after them, and clipped layers follow their base. With marker 3, folder
// 7 and layer 8 clipped to it, the call is RenderGroupClipping(3, 7, 9) and the walk goes on at 9.
template <typename Sample>
KroResult Compositor<Sample>::RenderLevel(std::int32_t begin, std::int32_t end, WorkImage<Sample>& target) {
    for (std::int32_t i = begin; i < end; ++i) {
        const PS30Layer& layer = document_.layers[i];
        if (layer.groupKind == kGroupMarker) {
            const std::int32_t folder = layer.parentLayer;
            // Requiring the folder to lie ahead keeps the walk moving forward, and the bound keeps
            // it inside this level. A marker that fails the test is passed over, and the layers
            // after it are drawn as part of this level.
            if (folder > i && folder < end) {
                const std::int32_t clippedEnd = ClippedEnd(folder, end);
                KroResult result = kKroOk;
                if (Visible(folder)) {
                    result = clippedEnd > folder + 1 ? RenderGroupClipping(i, folder, clippedEnd, target)
                                                     : RenderGroup(i, folder, target);
                }
                if (result != kKroOk) return result;
                // The loop's own increment then lands on clippedEnd. This also runs for a hidden
                // folder, which is how its contents and the layers clipped to it are left out with
                // it.
                i = clippedEnd - 1;
            }
            continue;
        }
        if (layer.groupKind != 0) continue;  // a folder without its marker holds nothing
        const std::int32_t clippedEnd = ClippedEnd(i, end);
        KroResult result = kKroOk;
        if (Visible(i)) {
            result = clippedEnd > i + 1 ? RenderClipping(i, clippedEnd, target) : DrawLayer(i, target, Placement{});
        }
        if (result != kKroOk) return result;
        i = clippedEnd - 1;
    }
    return kKroOk;
}

// Gives the index one past the last clipped layer, or base + 1 when there is none. With layers 5
// and 6 clipped to 4 and 7 not, the result is 7. A marker or folder ends the run even if its
// clipping flag is set.
template <typename Sample>
std::int32_t Compositor<Sample>::ClippedEnd(std::int32_t base, std::int32_t end) const {
    std::int32_t clippedEnd = base + 1;
    while (clippedEnd < end && document_.layers[clippedEnd].clipping != 0 &&
           document_.layers[clippedEnd].groupKind == 0)
        ++clippedEnd;
    return clippedEnd;
}

// The caller's list can only hide a layer, never show one the document hides, and it may be
// shorter than the layer list.
template <typename Sample>
bool Compositor<Sample>::Visible(std::int32_t index) const {
    if (index < options_.hiddenCount && options_.hiddenLayers != nullptr && options_.hiddenLayers[index] != 0)
        return false;
    return document_.layers[index].visible != 0;
}

// Failures other than lack of memory are turned by LeaveOut into success without pixels, so
// callers must test pixels.Held() as well as the result.
template <typename Sample>
KroResult Compositor<Sample>::Prepare(std::int32_t index, PreparedLayer<Sample>& prepared, bool pixels) {
    const PS30Layer& layer = document_.layers[index];
    KroResult result = ReadLayerRenderInfo(document_, stream_, index, &prepared.info);
    if (result != kKroOk) return LeaveOut(index, prepared, result);
    std::uint32_t key = layer.blendMode;
    if (prepared.info.sectionBlendMode != 0 && layer.groupKind != 0) key = prepared.info.sectionBlendMode;
    const std::optional<BlendMode> mode = BlendModeOfKey(key);
    if (!mode && key != kPassThrough) NoteSkip(report_, index, kRenderSkip_UnknownMode);
    prepared.blend.mode = mode.value_or(BlendMode::Normal);
    prepared.blend.opacity = layer.opacity / 255.0f;
    prepared.blend.fill = prepared.info.fillOpacity / 255.0f;
    // Depends on the index alone, so a layer gets the same seed on each render. The unsigned
    // product wraps, and as the factor is odd, different indices still give different seeds.
    prepared.blend.dissolveSeed = static_cast<std::uint32_t>(index) * 2654435761u;
    prepared.ranges = BlendRanges::Of(layer, form_.space);
    if (pixels) {
        // Lab masks are taken as the pixel output folds them into the alpha.
        bool described = DrawnFromDescription(layer, prepared.info);
        if (described) {
            result = DrawDescribedContent(index, prepared);
            // Where the description cannot be drawn, the stored pixels are
            // the nearest picture there is, if they can be placed.
            const PixelRect rect = LayerRect(layer);
            // The stored pixels are tried only if the drawing failed and the rectangle is usable.
            // With an empty or implausible one, described stays true and decoding is not
            // attempted.
            described = prepared.pixels.Held() || rect.Empty() || !rect.Plausible();
        }
        if (result == kKroOk && !described) {
            result = DecodeLayer(document_, stream_, index, form_, DecodeChoice{form_.lab}, prepared.pixels);
            // The reverse fallback: stored pixels were preferred but there were none, so the fill
            // is drawn if one is described.
            if (result == kKroOk && !prepared.pixels.Held()) result = DrawDescribedContent(index, prepared);
        }
        // Comes after the pixels because the masks are loaded according to which source was
        // settled on above.
        if (result == kKroOk)
            result = prepared.masks.Load(document_, stream_, index, prepared.info, form_, described);
    } else {
        result = prepared.masks.Load(document_, stream_, index, prepared.info, form_,
                                     DrawnFromDescription(layer, prepared.info));
    }
    return result == kKroOk ? kKroOk : LeaveOut(index, prepared, result);
}

// Success does not mean something was drawn: with no fill description, an empty rectangle or a
// refused drawing, pixels is left unheld and Prepare decides what follows.
template <typename Sample>
KroResult Compositor<Sample>::DrawDescribedContent(std::int32_t index, PreparedLayer<Sample>& prepared) {
    if (!HasFillDescription(prepared.info)) return kKroOk;
    const PixelRect canvas{0, 0, document_.file.header.width, document_.file.header.height};
    const PixelRect own = LayerRect(document_.layers[index]);
    // The stored rectangle bounds what was stored, not the fill: where those
    // pixels are not the picture (or not there) the fill covers the canvas.
    const bool ownBounds = !own.Empty() && own.Plausible() && !prepared.info.pixelsIrrelevant;
    const PixelRect rect = ownBounds ? Intersect(own, canvas) : canvas;
    if (rect.Empty()) return kKroOk;
    if (!prepared.pixels.Allocate(rect, form_.Channels())) return kKroErr_OutOfMemory;
    const LayerCall call{document_, stream_, index, prepared.info, nullptr};
    // The leading :: selects the free function; without it the name would find this method.
    if (!::DrawDescribedContent(call, RowsOf(prepared.pixels, form_))) {
        prepared.pixels.Free();
        return kKroOk;
    }
    // A shape's stroke lay in the pixels that could not be used.
    if ((prepared.info.content & kContent_VectorStroke) != 0) NoteSkip(report_, index, kRenderSkip_NoPixels);
    return kKroOk;
}

// Lack of memory ends the render; any other failure costs just this layer, which is noted in the
// report. Clearing content keeps DrawLayer from taking the emptied layer for an adjustment or
// noting it a second time.
template <typename Sample>
KroResult Compositor<Sample>::LeaveOut(std::int32_t index, PreparedLayer<Sample>& prepared, KroResult result) {
    if (result == kKroErr_OutOfMemory) return result;
    NoteSkip(report_, index, kRenderSkip_Undecodable);
    prepared.pixels.Free();
    prepared.info.content = 0;
    return kKroOk;
}

// Multiplies the masks, the clip shape and the blending-range weight: 0.5 each gives 0.125. Null
// stands for full coverage, so callers must allow for it. Otherwise the result points into
// maskRow_ and lasts only until that row is next written.
template <typename Sample>
const Sample* Compositor<Sample>::CoverageRow(const PreparedLayer<Sample>& layer, const Placement& placement,
                                              const WorkImage<Sample>* source, const WorkImage<Sample>& target,
                                              std::int32_t x, std::int32_t y, std::int32_t count) {
    const bool ranges = placement.useRanges && layer.ranges.any && source != nullptr;
    if (!layer.masks.Any() && placement.clipShape == nullptr && !ranges) return nullptr;
    Sample* row = maskRow_.At(0, 0);
    layer.masks.Row(x, y, count, row);
    if (placement.clipShape != nullptr) {
        // The cast relies on the shape having this compositor's sample type, as the one
        // RenderClipping makes does.
        const auto& shape = *static_cast<const WorkImage<Sample>*>(placement.clipShape);
        const PixelRect rect = shape.Rect();
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t px = x + i;
            const bool inside = y >= rect.top && y < rect.bottom && px >= rect.left && px < rect.right;
            // Beyond the base's rectangle the clipped layer gets no coverage, and At is not called
            // there.
            row[i] = inside ? SampleOf<Sample>(UnitOf(row[i]) * UnitOf(*shape.At(px, y))) : Sample{};
        }
    }
    if (ranges) {
        const int colours = ColourChannelsOf(form_.space);
        // The weights depend on the target's present colours, so callers must fetch this row
        // before they change the target's.
        const Sample* s = source->At(x, y);
        const Sample* b = target.At(x, y);
        float sourceLevels[4], beneathLevels[4];
        for (std::int32_t i = 0; i < count; ++i, s += colours + 1, b += colours + 1) {
            for (int c = 0; c < colours; ++c) {
                sourceLevels[c] = 255.0f * UnitOf(s[c]);
                beneathLevels[c] = 255.0f * UnitOf(b[c]);
            }
            const float w = layer.ranges.Weight(sourceLevels, beneathLevels, form_.space);
            row[i] = SampleOf<Sample>(UnitOf(row[i]) * w);
        }
    }
    return row;
}

// Draws only where image and target overlap. With atop, the target's alpha is set aside, made
// opaque for the blend and put back: an opaque Normal source over a pixel of alpha 0.3 replaces
// its colour entirely and leaves the alpha at 0.3. The saved alphas need a row of their own, since
// maskRow_ is in use at the same time.
template <typename Sample>
void Compositor<Sample>::Composite(const PreparedLayer<Sample>& layer, const WorkImage<Sample>& image, LayerBlend blend,
                                   const Placement& placement, WorkImage<Sample>& target) {
    if (placement.ignoreFill) blend.fill = 1.0f;
    const PixelRect area = Intersect(image.Rect(), target.Rect());
    const int channels = form_.Channels();
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const std::int32_t count = area.Width();
        const Sample* mask = CoverageRow(layer, placement, &image, target, area.left, y, count);
        Sample* dst = target.At(area.left, y);
        Sample* alpha = saved_.At(0, 0);
        if (placement.atop) {
            for (std::int32_t i = 0; i < count; ++i) {
                alpha[i] = dst[std::size_t(i) * channels + channels - 1];
                dst[std::size_t(i) * channels + channels - 1] = OpaqueSample<Sample>();
            }
        }
        CompositeRow(form_.space, blend, RowOrigin{area.left, y}, image.At(area.left, y), mask, dst,
                     std::size_t(count));
        if (placement.atop) {
            for (std::int32_t i = 0; i < count; ++i) dst[std::size_t(i) * channels + channels - 1] = alpha[i];
        }
    }
}

// At most one note per layer, with fills taking precedence: a filled shape that also has a stroke
// is reported as a fill.
template <typename Sample>
void Compositor<Sample>::NoteContentWithoutPixels(std::int32_t index, const LayerRenderInfo& info) {
    if (info.content & (kContent_SolidFill | kContent_GradientFill | kContent_PatternFill))
        NoteSkip(report_, index, kRenderSkip_FillWithoutPixels);
    else if (info.content & (kContent_Text | kContent_SmartObject | kContent_VectorStroke))
        NoteSkip(report_, index, kRenderSkip_NoPixels);
}

// The adjustment works on a copy of the whole target, which then serves as the layer's pixels. If
// it cannot be applied, the target is left as it was and the render goes on.
template <typename Sample>
KroResult Compositor<Sample>::DrawAdjustment(std::int32_t index, PreparedLayer<Sample>& layer,
                                             const Placement& placement, WorkImage<Sample>& target) {
    if (!CopyImage(target, layer.pixels)) return kKroErr_OutOfMemory;
    UndrawnNote undrawn;
    const LayerCall call{document_, stream_, index, layer.info, &undrawn};
    if (!ApplyAdjustment(call, RowsOf(layer.pixels, form_))) {
        NoteSkip(report_, index, kRenderSkip_Adjustment);
        NoteUndrawnAdjustment(report_, undrawn);
        return kKroOk;
    }
    // An adjustment changes colours only: where what lies below is partly
    // transparent, the adjusted colour replaces it (by the layer's opacity,
    // fill and masks) and its alpha stays as it was.
    MakeOpaque(layer.pixels);
    // A copy of the placement, so that a clip shape passed in still limits the adjustment.
    Placement withinBelow = placement;
    withinBelow.atop = true;
    Composite(layer, layer.pixels, layer.blend, withinBelow, target);
    return kKroOk;
}

// The order matters: the effects below go onto the target first, taken from the layer's pixels
// before the inner effects alter them, and the layer itself is drawn over both.
template <typename Sample>
KroResult Compositor<Sample>::DrawLayer(std::int32_t index, WorkImage<Sample>& target, const Placement& placement) {
    PreparedLayer<Sample> layer(document_.handles);
    KroResult result = Prepare(index, layer, true);
    if (result != kKroOk) return result;
    if ((layer.info.content & kContent_Adjustment) != 0 && !layer.pixels.Held())
        return DrawAdjustment(index, layer, placement, target);
    if (!layer.pixels.Held()) {
        NoteContentWithoutPixels(index, layer.info);
        return kKroOk;
    }
    UndrawnNote undrawn;
    const LayerCall call{document_, stream_, index, layer.info, &undrawn};
    const bool effects = (layer.info.content & kContent_Effects) != 0;
    const bool drewEffects = effects && DrawEffectsBelow(call, RowsOf(layer.pixels, form_), RowsOf(target, form_));
    // The inner effects go onto the layer's own pixels, fill folded in, so
    // that its mode, opacity and masks apply to them as to its content.
    if (effects && DrawEffectsInside(call, RowsOf(layer.pixels, form_), layer.blend.fill)) layer.blend.fill = 1.0f;
    if (layer.info.knockout != 0 && !placement.atop)
        KnockOut(layer, placement, target);
    else
        Composite(layer, layer.pixels, layer.blend, placement, target);
    if (effects && !drewEffects) {
        NoteSkip(report_, index, kRenderSkip_Effects);
        if (report_ != nullptr) report_->undrawnStyle |= undrawn.style;
    }
    return kKroOk;
}

// Each row is composited onto the group's backdrop, or onto transparency if there is none, and the
// target is then moved towards that result by the layer's coverage. Fill is left out of that
// coverage: an opaque layer at opacity 1 and fill 0 adds no colour of its own but still replaces
// the target with the backdrop, which makes the hole.
template <typename Sample>
void Compositor<Sample>::KnockOut(const PreparedLayer<Sample>& layer, const Placement& placement,
                                  WorkImage<Sample>& target) {
    const PixelRect area = Intersect(layer.pixels.Rect(), target.Rect());
    const int channels = form_.Channels();
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const std::int32_t count = area.Width();
        Sample* knocked = knockRow_.At(0, 0);
        // The copy assumes the backdrop covers this area with the same channel count, as
        // RenderGroup's copy of its target does.
        if (groupBackdrop_ != nullptr && groupBackdrop_->Held())
            std::memcpy(knocked, groupBackdrop_->At(area.left, y), std::size_t(count) * channels * sizeof(Sample));
        else
            std::fill(knocked, knocked + std::size_t(count) * channels, Sample{});
        // Taken against the target, not the knocked row, and used twice: for the blend here and
        // for the mix below.
        const Sample* mask = CoverageRow(layer, placement, &layer.pixels, target, area.left, y, count);
        CompositeRow(form_.space, layer.blend, RowOrigin{area.left, y}, layer.pixels.At(area.left, y), mask, knocked,
                     std::size_t(count));
        const Sample* source = layer.pixels.At(area.left, y);
        Sample* t = target.At(area.left, y);
        for (std::int32_t x = 0; x < count; ++x, t += channels, knocked += channels) {
            const float k = UnitOf(source[std::size_t(x) * channels + channels - 1]) * layer.blend.opacity *
                            (mask != nullptr ? UnitOf(mask[x]) : 1.0f);
            Mix(t, knocked, k);
        }
    }
}

// Interpolates premultiplied colours, then divides by the new alpha. Halfway from an opaque 0.2 to
// a fully transparent pixel gives 0.1 / 0.5 = 0.2 at alpha 0.5, so the colour holds while the
// pixel fades; mixing the plain values would pull it towards whatever the transparent pixel
// stores. A resulting alpha of 0 gives colour 0 instead of a division by zero.
template <typename Sample>
void Compositor<Sample>::Mix(Sample* to, const Sample* from, float k) const {
    const int channels = form_.Channels();
    const float at = UnitOf(to[channels - 1]), af = UnitOf(from[channels - 1]);
    const float ar = at + k * (af - at);
    for (int c = 0; c < channels - 1; ++c) {
        const float premultiplied = at * UnitOf(to[c]) + k * (af * UnitOf(from[c]) - at * UnitOf(to[c]));
        to[c] = SampleOf<Sample>(ar > 0 ? premultiplied / ar : 0.0f);
    }
    to[channels - 1] = SampleOf<Sample>(ar);
}

// The member bodies live in source files, so another sample type would need its own line here and
// in the sibling files.
template class Compositor<std::uint8_t>;
template class Compositor<std::uint16_t>;
template class Compositor<float>;

}  // namespace compositing
