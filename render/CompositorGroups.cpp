// The compositor's groups: pass-through and isolated, with their opacity, mask and mode.
// What each member does is said where Compositor.h declares it.
#include "render/Compositor.h"

namespace compositing {

// Every index in the range is tested, so knockout layers inside nested groups count, and hidden
// ones too. A layer whose info cannot be read counts as not knocking out.
template <typename Sample>
bool Compositor<Sample>::KnocksOut(std::int32_t begin, std::int32_t end) {
    for (std::int32_t i = begin; i < end; ++i) {
        LayerRenderInfo info;
        if (ReadLayerRenderInfo(document_, stream_, i, &info) == kKroOk && info.knockout != 0) return true;
    }
    return false;
}

// The section's mode wins over the record's when it is non-zero. RenderGroup picks its key by the
// same rule and the two must agree, because RenderGroupClipping relies on this answer.
template <typename Sample>
bool Compositor<Sample>::PassesThrough(std::int32_t folder) {
    LayerRenderInfo info;
    const std::uint32_t key =
        ReadLayerRenderInfo(document_, stream_, folder, &info) == kKroOk && info.sectionBlendMode != 0
            ? info.sectionBlendMode
            : document_.layers[folder].blendMode;
    return key == kPassThrough;
}

template <typename Sample>
void Compositor<Sample>::FadeTowards(const WorkImage<Sample>& before, const PreparedLayer<Sample>& folder,
                                     WorkImage<Sample>& target) {
    const PixelRect rect = target.Rect();
    const int channels = form_.Channels();
    for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
        folder.masks.Row(rect.left, y, rect.Width(), maskRow_.At(0, 0));
        const Sample* b = before.At(rect.left, y);
        Sample* a = target.At(rect.left, y);
        for (std::int32_t x = 0; x < rect.Width(); ++x, b += channels, a += channels) {
            // from before towards the group's result, by its opacity and mask
            Sample result[5];
            // Mix works in place from its first argument, so the two pixels trade places first:
            // opacity 0.5 under a mask of 0.5 gives 0.25, a quarter of the way from before to the
            // group's result.
            std::copy(a, a + channels, result);
            std::copy(b, b + channels, a);
            Mix(a, result, folder.blend.opacity * UnitOf(maskRow_.At(0, 0)[x]));
        }
    }
}

template <typename Sample>
KroResult Compositor<Sample>::RenderGroup(std::int32_t marker, std::int32_t folder, WorkImage<Sample>& target) {
    PreparedLayer<Sample> group(document_.handles);
    KroResult result = Prepare(folder, group, false);
    if (result != kKroOk) return result;
    const PS30Layer& record = document_.layers[folder];
    const std::uint32_t key = group.info.sectionBlendMode != 0 ? group.info.sectionBlendMode : record.blendMode;
    const WorkImage<Sample>* const outer = groupBackdrop_;
    if (key == kPassThrough) {
        const bool fades = record.opacity != 255 || group.masks.Any();
        // With no fade and no knockout inside, nothing will need the old target, so the copy is
        // spared.
        if (!fades && !KnocksOut(marker + 1, folder)) return RenderLevel(marker + 1, folder, target);
        WorkImage<Sample> before(document_.handles);
        if (!CopyImage(target, before)) return kKroErr_OutOfMemory;
        // KnockOut reads this pointer while the level is drawn. It points at a local image, so the
        // outer value must be back before any return, on failure as well.
        groupBackdrop_ = &before;
        result = RenderLevel(marker + 1, folder, target);
        groupBackdrop_ = outer;
        if (result == kKroOk && fades) FadeTowards(before, group, target);
        return result;
    }
    WorkImage<Sample> isolated(document_.handles);
    if (!isolated.Allocate(target.Rect(), form_.Channels())) return kKroErr_OutOfMemory;
    // Null makes knockout layers in an isolated group cut through to transparency instead of to an
    // outer group's backdrop.
    groupBackdrop_ = nullptr;
    result = RenderLevel(marker + 1, folder, isolated);
    groupBackdrop_ = outer;
    if (result != kKroOk) return result;
    Composite(group, isolated, group.blend, Placement{}, target);
    return kKroOk;
}

template class Compositor<std::uint8_t>;
template class Compositor<std::uint16_t>;
template class Compositor<float>;

}  // namespace compositing
