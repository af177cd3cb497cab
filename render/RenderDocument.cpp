/*
 * Draws a document's layers bottom-most first onto a canvas of the document's size and hands the
 * finished canvas on for output. RenderComposite picks the sample type from the depth, RenderAt
 * owns the canvas, and Compositor walks the layer list, calling itself again for each group.
 * Layers are prepared (record, pixels, masks), then composited row by row through a coverage row
 * that combines masks, clipping and blending ranges. Begin must come before RenderLevel, because
 * it allocates the row buffers that the drawing methods share. A layer that cannot be decoded is
 * reported and left out, while running out of memory ends the rendering.
 */
#include "render/RenderDocument.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "document/LayerRenderInfo.h"
#include "render/BlendIf.h"
#include "render/BlendMode.h"
#include "render/CompositeRow.h"
#include "render/LayerDecode.h"
#include "render/LayerHooks.h"
#include "render/LayerMasks.h"
#include "render/RenderOutput.h"
#include "render/WorkImage.h"

namespace {

// The groupKind of the record that lies below a group's members; its parentLayer is the index of
// the folder record above them.
constexpr std::int32_t kGroupMarker = 3;
// Not a blend mode to composite with: RenderGroup tests for it and draws the members straight onto
// the target.
constexpr std::uint32_t kPassThrough = FourCharacterKey("pass");

void NoteSkip(RenderReport* report, std::int32_t index, std::uint32_t feature) {
    if (report == nullptr) return;
    // Only the first note sets firstSkipped; the feature bits of later ones accumulate.
    if (report->skippedLayers++ == 0) report->firstSkipped = index;
    report->skippedFeatures |= feature;
}

template <typename Sample>
float Unit(Sample v) {
    return static_cast<float>(v) / SampleMaximum<Sample>();
}
template <typename Sample>
Sample FromUnit(float v) {
    // Float samples pass unclamped, so values beyond 0..1 survive. Integer samples are clamped and
    // rounded to the nearest level: 0.5 in 8 bits is 127.5 + 0.5, stored as 128.
    if constexpr (std::is_same_v<Sample, float>) return v;
    else return static_cast<Sample>(std::clamp(v, 0.0f, 1.0f) * SampleMaximum<Sample>() + 0.5f);
}

// A view, not a copy: the rows point into image's memory and are valid only while it stays
// allocated. An image that holds nothing gives a null first row.
template <typename Sample>
PixelRows RowsOf(WorkImage<Sample>& image, const WorkForm& form) {
    PixelRows rows;
    rows.first = image.Held() ? image.At(image.Rect().left, image.Rect().top) : nullptr;
    rows.rowSamples = image.RowSamples();
    rows.rect = image.Rect();
    rows.form = form;
    return rows;
}

// A copy of image's samples (same rectangle and channels).
template <typename Sample>
bool CopyImage(const WorkImage<Sample>& from, WorkImage<Sample>& to) {
    if (!to.Allocate(from.Rect(), from.Channels())) return false;
    // One block copy suffices, because the same rectangle and channel count give both images the
    // same row length.
    if (!from.Rect().Empty())
        std::memcpy(to.At(from.Rect().left, from.Rect().top), from.At(from.Rect().left, from.Rect().top),
                    from.RowSamples() * std::size_t(from.Rect().Height()) * sizeof(Sample));
    return true;
}

// What a layer's record says of its compositing, with its pixels and masks.
template <typename Sample>
struct PreparedLayer {
    explicit PreparedLayer(IKroHandles* handles) : pixels(handles), masks(handles) {}
    LayerRenderInfo info;
    LayerBlend blend;
    BlendRanges ranges;
    WorkImage<Sample> pixels;
    LayerMasks<Sample> masks;
};

// How a layer goes onto its target.
struct Placement {
    bool atop = false;                 // within the target's alpha, which stays (a clipping group's members)
    bool ignoreFill = false;
    // Turned off while a clipping base is drawn into its own group, where the ranges would be
    // compared with the group instead of with what lies beneath it.
    bool useRanges = true;
    // Untyped because Placement is not a template; CoverageRow casts it back to the Compositor's
    // own sample type.
    const void* clipShape = nullptr;   // WorkImage<Sample> of one sample: the clipping base's coverage
};

template <typename Sample>
class Compositor {
public:
    Compositor(CPS30Document& document, DocumentStream& stream, const WorkForm& form, const RenderOptions& options,
               RenderReport* report)
        : document_(document), stream_(stream), form_(form), options_(options), report_(report),
          maskRow_(document.handles), saved_(document.handles) {}

    // Both buffers are one row high and indexed from 0, whatever column the span being drawn
    // starts at.
    KroResult Begin(std::int32_t width) {
        if (!maskRow_.Allocate(PixelRect{0, 0, std::max(width, 1), 1}, 1)) return kKroErr_OutOfMemory;
        if (!saved_.Allocate(PixelRect{0, 0, std::max(width, 1), 1}, 1)) return kKroErr_OutOfMemory;
        return kKroOk;
    }

    // Layers [begin, end) of one level, bottom-most first, onto target.
    KroResult RenderLevel(std::int32_t begin, std::int32_t end, WorkImage<Sample>& target) {
        for (std::int32_t i = begin; i < end; ++i) {
            const PS30Layer& layer = document_.layers[i];
            if (layer.groupKind == kGroupMarker) {
                const std::int32_t folder = layer.parentLayer;
                // The folder must lie above its marker and within this level. Otherwise the marker
                // alone is passed over, and the records after it are drawn as layers of this
                // level.
                if (folder > i && folder < end) {
                    if (Visible(folder)) {
                        if (const KroResult result = RenderGroup(i, folder, target); result != kKroOk) return result;
                    }
                    // Jumps past the members even when the folder is hidden, which is what hides
                    // them too. With the marker at 2 and the folder at 6, layers 3 to 5 are drawn
                    // by RenderGroup and the loop goes on at 7.
                    i = folder;
                }
                continue;
            }
            if (layer.groupKind != 0) continue;  // a folder without its marker holds nothing
            std::int32_t clippedEnd = i + 1;
            // Collects the run of clipped layers directly above the base; a group record ends it.
            // A clipped layer with no base below it in this level becomes a base itself.
            while (clippedEnd < end && document_.layers[clippedEnd].clipping != 0 &&
                   document_.layers[clippedEnd].groupKind == 0)
                ++clippedEnd;
            KroResult result = kKroOk;
            // A hidden base takes its clipped layers with it, since i moves past the run either
            // way.
            if (Visible(i)) {
                result = clippedEnd > i + 1 ? RenderClipping(i, clippedEnd, target) : DrawLayer(i, target, Placement{});
            }
            if (result != kKroOk) return result;
            i = clippedEnd - 1;
        }
        return kKroOk;
    }

private:
    // The caller's list can only hide layers, not show one the document hides. Indices beyond
    // hiddenCount go by the document alone.
    bool Visible(std::int32_t index) const {
        if (index < options_.hiddenCount && options_.hiddenLayers != nullptr && options_.hiddenLayers[index] != 0)
            return false;
        return document_.layers[index].visible != 0;
    }

    // With `pixels` false only the record and the masks are read, as for a folder, whose picture
    // comes from its members.
    KroResult Prepare(std::int32_t index, PreparedLayer<Sample>& prepared, bool pixels) {
        const PS30Layer& layer = document_.layers[index];
        KroResult result = ReadLayerRenderInfo(document_, stream_, index, &prepared.info);
        if (result != kKroOk) return LeaveOut(index, prepared, result);
        std::uint32_t key = layer.blendMode;
        // For a group record the mode in its section data, where there is one, takes precedence
        // over the layer record's.
        if (prepared.info.sectionBlendMode != 0 && layer.groupKind != 0) key = prepared.info.sectionBlendMode;
        const std::optional<BlendMode> mode = BlendModeOfKey(key);
        // Pass-through has no BlendMode but is a known key, so it falls back to Normal without a
        // report.
        if (!mode && key != kPassThrough) NoteSkip(report_, index, kRenderSkip_UnknownMode);
        prepared.blend.mode = mode.value_or(BlendMode::Normal);
        prepared.blend.opacity = layer.opacity / 255.0f;
        prepared.blend.fill = prepared.info.fillOpacity / 255.0f;
        // The multiplier is odd and the product wraps at 32 bits, so different layers get
        // different seeds; index 0 gets 0.
        prepared.blend.dissolveSeed = static_cast<std::uint32_t>(index) * 2654435761u;
        prepared.ranges = BlendRanges::Of(layer, form_.space);
        if (pixels) {
            result = DecodeLayer(document_, stream_, index, form_, DecodeChoice{false}, prepared.pixels);
            if (result == kKroOk) result = prepared.masks.Load(document_, stream_, index, prepared.info, form_);
        } else {
            result = prepared.masks.Load(document_, stream_, index, prepared.info, form_);
        }
        return result == kKroOk ? kKroOk : LeaveOut(index, prepared, result);
    }

    // A record or pixels the file does not hold whole (cut short, damaged)
    // leave the layer out, reported; only a refused block ends the rendering.
    KroResult LeaveOut(std::int32_t index, PreparedLayer<Sample>& prepared, KroResult result) {
        if (result == kKroErr_OutOfMemory) return result;
        NoteSkip(report_, index, kRenderSkip_Undecodable);
        prepared.pixels.Free();
        // With no pixels and no content kinds, DrawLayer returns without trying an adjustment or
        // noting the same layer again as one without pixels.
        prepared.info.content = 0;
        return kKroOk;
    }

    // The product of the layer's masks, the clipping base's coverage and the
    // blending ranges for one row span; null when every factor is full.
    const Sample* CoverageRow(const PreparedLayer<Sample>& layer, const Placement& placement,
                              const WorkImage<Sample>* source, const WorkImage<Sample>& target, std::int32_t x,
                              std::int32_t y, std::int32_t count) {
        const bool ranges = placement.useRanges && layer.ranges.any && source != nullptr;
        // A null row spares the multiplication per pixel in the common case of a plain layer.
        if (!layer.masks.Any() && placement.clipShape == nullptr && !ranges) return nullptr;
        Sample* row = maskRow_.At(0, 0);
        // The masks' product is written first; the clipping base and the ranges then multiply into
        // the same row.
        layer.masks.Row(x, y, count, row);
        if (placement.clipShape != nullptr) {
            const auto& shape = *static_cast<const WorkImage<Sample>*>(placement.clipShape);
            const PixelRect rect = shape.Rect();
            for (std::int32_t i = 0; i < count; ++i) {
                const std::int32_t px = x + i;
                // The base covers nothing outside its rectangle, and its samples may be read only
                // inside it, so this test comes before At.
                const bool inside = y >= rect.top && y < rect.bottom && px >= rect.left && px < rect.right;
                row[i] = inside ? FromUnit<Sample>(Unit(row[i]) * Unit(*shape.At(px, y))) : Sample{};
            }
        }
        if (ranges) {
            const int colours = ColourChannelsOf(form_.space);
            // Both images are read at the same position, so the span must lie within both;
            // Composite passes the intersection of their rectangles.
            const Sample* s = source->At(x, y);
            const Sample* b = target.At(x, y);
            float sourceLevels[4], beneathLevels[4];
            for (std::int32_t i = 0; i < count; ++i, s += colours + 1, b += colours + 1) {
                for (int c = 0; c < colours; ++c) {
                    // The ranges are compared in levels of 255 at every sample depth.
                    sourceLevels[c] = 255.0f * Unit(s[c]);
                    beneathLevels[c] = 255.0f * Unit(b[c]);
                }
                const float w = layer.ranges.Weight(sourceLevels, beneathLevels, form_.space);
                row[i] = FromUnit<Sample>(Unit(row[i]) * w);
            }
        }
        return row;
    }

    // image (the layer's pixels or a group's) onto target with blend.
    void Composite(const PreparedLayer<Sample>& layer, const WorkImage<Sample>& image, LayerBlend blend,
                   const Placement& placement, WorkImage<Sample>& target) {
        if (placement.ignoreFill) blend.fill = 1.0f;
        const PixelRect area = Intersect(image.Rect(), target.Rect());
        const int channels = form_.Channels();
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            const std::int32_t count = area.Width();
            // Must run before CompositeRow changes the row, since the ranges look at the colours
            // beneath as they are now.
            const Sample* mask = CoverageRow(layer, placement, &image, target, area.left, y, count);
            Sample* dst = target.At(area.left, y);
            Sample* alpha = saved_.At(0, 0);
            // The target's alpha is set aside and made opaque, so that the colours mix at full
            // strength; putting it back afterwards keeps the group's outline. A pixel with alpha
            // 128 is blended as if at 255 and ends at 128 again.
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

    // The content a layer stores no pixels of: its kind noted as skipped.
    void NoteContentWithoutPixels(std::int32_t index, const LayerRenderInfo& info) {
        // Fills are tested first, so a layer with both a fill and a vector stroke is reported as a
        // fill. A layer with none of these kinds is simply empty and is not reported.
        if (info.content & (kContent_SolidFill | kContent_GradientFill | kContent_PatternFill))
            NoteSkip(report_, index, kRenderSkip_FillWithoutPixels);
        else if (info.content & (kContent_Text | kContent_SmartObject | kContent_VectorStroke))
            NoteSkip(report_, index, kRenderSkip_NoPixels);
    }

    // An adjustment layer: its function applied to a copy of what lies below,
    // composited as the layer's pixels.
    KroResult DrawAdjustment(std::int32_t index, PreparedLayer<Sample>& layer, const Placement& placement,
                             WorkImage<Sample>& target) {
        // The function works on a copy, so when it fails the target is untouched. The copy has the
        // target's rectangle, which lets the adjustment reach every pixel, limited only by masks,
        // opacity, clipping and ranges.
        if (!CopyImage(target, layer.pixels)) return kKroErr_OutOfMemory;
        const LayerCall call{document_, stream_, index, layer.info};
        if (!ApplyAdjustment(call, RowsOf(layer.pixels, form_))) {
            NoteSkip(report_, index, kRenderSkip_Adjustment);
            return kKroOk;
        }
        Composite(layer, layer.pixels, layer.blend, placement, target);
        return kKroOk;
    }

    KroResult DrawLayer(std::int32_t index, WorkImage<Sample>& target, const Placement& placement) {
        PreparedLayer<Sample> layer(document_.handles);
        KroResult result = Prepare(index, layer, true);
        if (result != kKroOk) return result;
        // Stored pixels win: an adjustment layer that has them is drawn like any other layer.
        if ((layer.info.content & kContent_Adjustment) != 0 && !layer.pixels.Held())
            return DrawAdjustment(index, layer, placement, target);
        if (!layer.pixels.Held()) {
            NoteContentWithoutPixels(index, layer.info);
            return kKroOk;
        }
        const LayerCall call{document_, stream_, index, layer.info};
        const bool effects = (layer.info.content & kContent_Effects) != 0;
        // Has to come before Composite, so that the layer's own pixels land on top of these
        // effects.
        const bool drewEffects = effects && DrawEffectsBelow(call, RowsOf(layer.pixels, form_), RowsOf(target, form_));
        LayerBlend blend = layer.blend;
        // The hook is given the layer's pixels and its fill before they are composited; where it
        // returns true, Composite runs with a fill of 1.
        if (effects && DrawEffectsInside(call, RowsOf(layer.pixels, form_), blend.fill)) blend.fill = 1.0f;
        Composite(layer, layer.pixels, blend, placement, target);
        if (effects && !drewEffects) NoteSkip(report_, index, kRenderSkip_Effects);
        return kKroOk;
    }

    // The base's coverage (alpha, masks, opacity) over its rectangle, for
    // clipped layers blended one by one with what lies below.
    KroResult BaseCoverage(std::int32_t base, WorkImage<Sample>& shape) {
        PreparedLayer<Sample> layer(document_.handles);
        KroResult result = Prepare(base, layer, true);
        // A base without pixels returns success and leaves shape unallocated, which the caller
        // tests with Held.
        if (result != kKroOk || !layer.pixels.Held()) return result;
        const PixelRect rect = layer.pixels.Rect();
        if (!shape.Allocate(rect, 1)) return kKroErr_OutOfMemory;
        const int channels = form_.Channels();
        for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
            layer.masks.Row(rect.left, y, rect.Width(), maskRow_.At(0, 0));
            const Sample* in = layer.pixels.At(rect.left, y);
            Sample* out = shape.At(rect.left, y);
            // Fill plays no part, so a base with a fill of 0 still clips by its full shape. Alpha
            // 0.5, a full mask and opacity 0.5 give 0.25.
            for (std::int32_t x = 0; x < rect.Width(); ++x)
                out[x] = FromUnit<Sample>(Unit(in[std::size_t(x) * channels + channels - 1]) *
                                          Unit(maskRow_.At(0, 0)[x]) * layer.blend.opacity);
        }
        return kKroOk;
    }

    // A base layer and the layers clipped to it, [base, end).
    KroResult RenderClipping(std::int32_t base, std::int32_t end, WorkImage<Sample>& target) {
        PreparedLayer<Sample> layer(document_.handles);
        KroResult result = Prepare(base, layer, true);
        if (result != kKroOk) return result;
        // Not blended as a group: the base goes onto the target first, then each clipped layer is
        // blended with everything below it, its coverage cut to the base's.
        if (!layer.info.clippedAsGroup) {
            result = DrawLayer(base, target, Placement{});
            WorkImage<Sample> shape(document_.handles);
            if (result == kKroOk) result = BaseCoverage(base, shape);
            // Without the base's pixels there is nothing to clip to, so the clipped layers are not
            // drawn.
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
        // its alpha, then the whole with the base's mode and opacity.
        WorkImage<Sample> group(document_.handles);
        // Limited to the base's rectangle, because clipped layers cannot show outside it.
        if (!group.Allocate(Intersect(layer.pixels.Rect(), target.Rect()), form_.Channels())) return kKroErr_OutOfMemory;
        // The base's masks and fill are applied at this step, its mode and opacity only when the
        // finished group goes onto the target.
        LayerBlend own = layer.blend;
        own.mode = BlendMode::Normal;
        own.opacity = 1.0f;
        Placement alone;
        alone.useRanges = false;
        Composite(layer, layer.pixels, own, alone, group);
        Placement clipped;
        clipped.atop = true;
        for (std::int32_t k = base + 1; k < end && result == kKroOk; ++k)
            if (Visible(k)) result = DrawLayer(k, group, clipped);
        if (result != kKroOk) return result;
        LayerBlend whole = layer.blend;
        // The base already took its fill on the way into the group; using it again would weaken
        // the clipped layers as well.
        whole.fill = 1.0f;
        // Carries the ranges but no masks: the base's mask is already in the group's alpha, and a
        // mask of 0.5 applied twice would leave 0.25.
        PreparedLayer<Sample> unmasked(document_.handles);
        unmasked.ranges = layer.ranges;
        Composite(unmasked, group, whole, Placement{}, target);
        return kKroOk;
    }

    // Straight-alpha interpolation from before to target by the group's
    // opacity and mask: a pass-through group's contribution weakened.
    void FadeTowards(const WorkImage<Sample>& before, const PreparedLayer<Sample>& folder, WorkImage<Sample>& target) {
        const PixelRect rect = target.Rect();
        const int channels = form_.Channels();
        for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
            folder.masks.Row(rect.left, y, rect.Width(), maskRow_.At(0, 0));
            const Sample* b = before.At(rect.left, y);
            Sample* a = target.At(rect.left, y);
            for (std::int32_t x = 0; x < rect.Width(); ++x, b += channels, a += channels) {
                // The share of the group's change that is kept: opacity 0.5 under a mask of 0.5
                // keeps a quarter.
                const float k = folder.blend.opacity * Unit(maskRow_.At(0, 0)[x]);
                const float ab = Unit(b[channels - 1]), aa = Unit(a[channels - 1]);
                const float ar = ab + k * (aa - ab);
                for (int c = 0; c < channels - 1; ++c) {
                    // Mixing is done on colours times alpha. Where the backdrop was clear and the
                    // group made it opaque, k = 0.5 gives alpha 0.5 and half the colour, and
                    // dividing by that alpha restores the full colour instead of darkening it.
                    const float premultiplied = ab * Unit(b[c]) + k * (aa * Unit(a[c]) - ab * Unit(b[c]));
                    // Where the resulting alpha is 0 there is nothing to divide by, and the colour
                    // is set to 0.
                    a[c] = FromUnit<Sample>(ar > 0 ? premultiplied / ar : 0.0f);
                }
                a[channels - 1] = FromUnit<Sample>(ar);
            }
        }
    }

    // The group whose marker is `marker` and whose folder record is `folder`.
    KroResult RenderGroup(std::int32_t marker, std::int32_t folder, WorkImage<Sample>& target) {
        PreparedLayer<Sample> group(document_.handles);
        KroResult result = Prepare(folder, group, false);
        if (result != kKroOk) return result;
        const PS30Layer& record = document_.layers[folder];
        // Read again from the record, because Prepare has already turned pass-through into Normal.
        const std::uint32_t key = group.info.sectionBlendMode != 0 ? group.info.sectionBlendMode : record.blendMode;
        if (key == kPassThrough) {
            // At full opacity and without masks there is nothing to weaken, so the copy of the
            // target is saved.
            if (record.opacity == 255 && !group.masks.Any()) return RenderLevel(marker + 1, folder, target);
            // The members blend directly with the target, so its earlier state has to be kept to
            // fade back to.
            WorkImage<Sample> before(document_.handles);
            if (!CopyImage(target, before)) return kKroErr_OutOfMemory;
            result = RenderLevel(marker + 1, folder, target);
            if (result == kKroOk) FadeTowards(before, group, target);
            return result;
        }
        WorkImage<Sample> isolated(document_.handles);
        // Members of an isolated group blend only with one another; the group's mode, opacity,
        // masks and ranges act once, on the finished picture.
        if (!isolated.Allocate(target.Rect(), form_.Channels())) return kKroErr_OutOfMemory;
        result = RenderLevel(marker + 1, folder, isolated);
        if (result != kKroOk) return result;
        Composite(group, isolated, group.blend, Placement{}, target);
        return kKroOk;
    }

    CPS30Document& document_;
    DocumentStream& stream_;
    WorkForm form_;
    // Held by reference, so the options must outlive the Compositor.
    const RenderOptions& options_;
    RenderReport* report_;
    // Overwritten by CoverageRow, BaseCoverage and FadeTowards; a pointer into it holds only until
    // the next row is computed.
    WorkImage<Sample> maskRow_;  // one row of coverage
    WorkImage<Sample> saved_;    // one row of alphas kept while a clipped layer is drawn
};

template <typename Sample>
KroResult RenderAt(CPS30Document& document, DocumentStream& stream, const WorkForm& form, const RenderOptions& options,
                   RenderedRows& out, RenderReport* report) {
    const PS30Header& header = document.file.header;
    WorkImage<Sample> canvas(document.handles);
    if (!canvas.Allocate(PixelRect{0, 0, header.width, header.height}, form.Channels())) return kKroErr_OutOfMemory;
    Compositor<Sample> compositor(document, stream, form, options, report);
    KroResult result = compositor.Begin(header.width);
    // The whole list is the outermost level; groups narrow the range from there.
    if (result == kKroOk) result = compositor.RenderLevel(0, document.layerCount, canvas);
    if (result != kKroOk) return result;
    return DeliverCanvas(canvas, form, document.handles, options.bandBytes, out);
}

}  // namespace

// Checks the document, settles the working form and renders in the sample type that fits its
// depth.
KroResult RenderComposite(CPS30Document& document, DocumentStream& stream, const RenderOptions& options,
                          RenderedRows& out, RenderReport* report) {
    // Cleared before any check, so a failed call does not leave an earlier rendering's report
    // behind.
    if (report != nullptr) *report = RenderReport{};
    if (document.handles == nullptr) return kKroErr_NoInterface;
    // A document without layers may have a null list; it is rendered as a canvas nothing is drawn
    // on.
    if (document.layerCount > 0 && document.layers == nullptr) return kKroErr_BadArgument;
    WorkForm form;
    if (!WorkFormOf(document, &form)) return kKroErr_BadFormat;
    switch (form.depth) {
    case 8: return RenderAt<std::uint8_t>(document, stream, form, options, out, report);
    case 16: return RenderAt<std::uint16_t>(document, stream, form, options, out, report);
    // Every depth that WorkFormOf accepts other than 8 and 16 is worked on in float.
    default: return RenderAt<float>(document, stream, form, options, out, report);
    }
}
