// The compositor's walk over a document's layer tree, bottom to top, onto a
// canvas of the working form: layers, clipping groups and groups
// (CompositorLayers.cpp, CompositorClipping.cpp, CompositorGroups.cpp), each
// file instantiating its members for the three working depths.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "document/LayerRenderInfo.h"
#include "render/BlendIf.h"
#include "render/BlendMode.h"
#include "render/CompositeRow.h"
#include "render/LayerDecode.h"
#include "render/LayerHooks.h"
#include "render/LayerMasks.h"
#include "render/RenderDocument.h"
#include "render/WorkImage.h"

namespace compositing {

inline constexpr std::int32_t kGroupMarker = 3;
inline constexpr std::uint32_t kPassThrough = FourCharacterKey("pass");

inline void NoteSkip(RenderReport* report, std::int32_t index, std::uint32_t feature) {
    if (report == nullptr) return;
    if (report->skippedLayers++ == 0) report->firstSkipped = index;
    report->skippedFeatures |= feature;
}

// An adjustment not applied, by name, once for each distinct reason.
inline void NoteUndrawnAdjustment(RenderReport* report, const UndrawnNote& note) {
    if (report == nullptr || note.adjustment == nullptr) return;
    const char* why = note.why == nullptr ? "" : note.why;
    for (std::int32_t i = 0; i < report->adjustmentCount; ++i) {
        const UndrawnAdjustment& known = report->adjustments[i];
        if (std::strcmp(known.name, note.adjustment) == 0 && std::strcmp(known.why, why) == 0) return;
    }
    if (report->adjustmentCount == RenderReport::kMostAdjustments) {
        ++report->adjustmentsOmitted;
        return;
    }
    report->adjustments[report->adjustmentCount++] = UndrawnAdjustment{note.adjustment, why};
}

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
    bool atop = false;  // within the target's alpha, which stays (a clipping group's members)
    bool ignoreFill = false;
    bool useRanges = true;
    const void* clipShape = nullptr;  // WorkImage<Sample> of one sample: the clipping base's coverage
};

template <typename Sample>
class Compositor {
public:
    Compositor(CPS30Document& document, DocumentStream& stream, const WorkForm& form, const RenderOptions& options,
               RenderReport* report)
        : document_(document),
          stream_(stream),
          form_(form),
          options_(options),
          report_(report),
          maskRow_(document.handles),
          saved_(document.handles),
          knockRow_(document.handles) {}

    KroResult Begin(std::int32_t width);

    // Layers [begin, end) of one level, bottom-most first, onto target.
    KroResult RenderLevel(std::int32_t begin, std::int32_t end, WorkImage<Sample>& target);

private:
    // The end of the layers clipped to base: those above it that clip.
    std::int32_t ClippedEnd(std::int32_t base, std::int32_t end) const;

    // A group as the base of clipped layers: the group drawn alone, the
    // clipped layers within its alpha (one by one within it when its clipped
    // layers are not blended as a group), then the whole onto the target.
    KroResult RenderGroupClipping(std::int32_t marker, std::int32_t folder, std::int32_t end,
                                  WorkImage<Sample>& target);

    // Whether a layer of [begin, end) knocks out.
    bool KnocksOut(std::int32_t begin, std::int32_t end);

    bool PassesThrough(std::int32_t folder);

    // In layer (of its own alpha a), the colours C for which a C over
    // below gives after: C = (after - (1 - a) below) / a, premultiplied.
    void TakeColoursOver(const WorkImage<Sample>& below, const WorkImage<Sample>& after, WorkImage<Sample>& layer);

    bool Visible(std::int32_t index) const;

    KroResult Prepare(std::int32_t index, PreparedLayer<Sample>& prepared, bool pixels);

    // A fill layer that stores no pixels: its pixels drawn from its
    // description over its rectangle, or the canvas where that is empty.
    // Left unheld (and reported skipped later) where the hook cannot draw it.
    KroResult DrawDescribedContent(std::int32_t index, PreparedLayer<Sample>& prepared);

    // A record or pixels the file does not hold whole (cut short, damaged)
    // leave the layer out, reported; only a refused block ends the rendering.
    KroResult LeaveOut(std::int32_t index, PreparedLayer<Sample>& prepared, KroResult result);

    // The product of the layer's masks, the clipping base's coverage and the
    // blending ranges for one row span; null when every factor is full.
    const Sample* CoverageRow(const PreparedLayer<Sample>& layer, const Placement& placement,
                              const WorkImage<Sample>* source, const WorkImage<Sample>& target, std::int32_t x,
                              std::int32_t y, std::int32_t count);

    // image (the layer's pixels or a group's) onto target with blend.
    void Composite(const PreparedLayer<Sample>& layer, const WorkImage<Sample>& image, LayerBlend blend,
                   const Placement& placement, WorkImage<Sample>& target);

    // The content a layer stores no pixels of: its kind noted as skipped.
    void NoteContentWithoutPixels(std::int32_t index, const LayerRenderInfo& info);

    // An adjustment layer: its function applied to a copy of what lies below,
    // composited as the layer's pixels.
    KroResult DrawAdjustment(std::int32_t index, PreparedLayer<Sample>& layer, const Placement& placement,
                             WorkImage<Sample>& target);

    KroResult DrawLayer(std::int32_t index, WorkImage<Sample>& target, const Placement& placement);

    // A knockout layer: where it covers (its alpha, masks and opacity), the
    // layers of its group below it give way to the group's backdrop, over
    // which it is composited.
    void KnockOut(const PreparedLayer<Sample>& layer, const Placement& placement, WorkImage<Sample>& target);

    // to = to + k (from - to) on premultiplied colours, kept straight.
    void Mix(Sample* to, const Sample* from, float k) const;

    // The base's coverage (alpha, masks, opacity) over its rectangle, for
    // clipped layers blended one by one with what lies below.
    KroResult BaseCoverage(std::int32_t base, WorkImage<Sample>& shape);

    // The base (at the fill given, normal, opaque) and the layers clipped to
    // it, [base + 1, end), within its alpha, into group over the base's
    // rectangle within `within`.
    KroResult DrawClippedGroup(std::int32_t base, std::int32_t end, const PreparedLayer<Sample>& layer, float fill,
                               WorkImage<Sample>& group, const PixelRect& within);

    // A base layer and the layers clipped to it, [base, end).
    KroResult RenderClipping(std::int32_t base, std::int32_t end, WorkImage<Sample>& target);

    // Straight-alpha interpolation from before to target by the group's
    // opacity and mask: a pass-through group's contribution weakened.
    void FadeTowards(const WorkImage<Sample>& before, const PreparedLayer<Sample>& folder, WorkImage<Sample>& target);

    // The group whose marker is `marker` and whose folder record is `folder`.
    KroResult RenderGroup(std::int32_t marker, std::int32_t folder, WorkImage<Sample>& target);

    CPS30Document& document_;
    DocumentStream& stream_;
    WorkForm form_;
    const RenderOptions& options_;
    RenderReport* report_;
    WorkImage<Sample> maskRow_;   // one row of coverage
    WorkImage<Sample> saved_;     // one row of alphas kept while a clipped layer is drawn
    WorkImage<Sample> knockRow_;  // one row of pixels: a knockout layer over the group's backdrop
    // What the innermost group started from, for knockout: null where that is
    // nothing (an isolated group, the document's bottom).
    const WorkImage<Sample>* groupBackdrop_ = nullptr;
};

}  // namespace compositing
