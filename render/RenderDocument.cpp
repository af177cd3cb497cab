#include "render/RenderDocument.h"

#include <algorithm>

#include "render/BlendMode.h"
#include "render/CompositeRow.h"
#include "render/LayerDecode.h"
#include "render/RenderOutput.h"
#include "render/WorkImage.h"

namespace {

constexpr std::int32_t kGroupMarker = 3;

void NoteSkip(RenderReport* report, std::int32_t index, std::uint32_t feature) {
    if (report == nullptr) return;
    if (report->skippedLayers++ == 0) report->firstSkipped = index;
    report->skippedFeatures |= feature;
}

template <typename Sample>
class Compositor {
public:
    Compositor(CPS30Document& document, DocumentStream& stream, const WorkForm& form, const RenderOptions& options,
               RenderReport* report)
        : document_(document), stream_(stream), form_(form), options_(options), report_(report) {}

    // Layers [begin, end) of one level, bottom-most first, onto target.
    KroResult RenderLevel(std::int32_t begin, std::int32_t end, WorkImage<Sample>& target) {
        for (std::int32_t i = begin; i < end; ++i) {
            const PS30Layer& layer = document_.layers[i];
            if (layer.groupKind == kGroupMarker) {
                const std::int32_t folder = layer.parentLayer;
                if (folder > i && folder < end) {
                    if (Visible(folder)) {
                        const KroResult result = RenderLevel(i + 1, folder, target);
                        if (result != kKroOk) return result;
                    }
                    i = folder;
                }
                continue;
            }
            if (layer.groupKind != 0 || !Visible(i)) continue;
            const KroResult result = DrawLayer(i, target);
            if (result != kKroOk) return result;
        }
        return kKroOk;
    }

private:
    bool Visible(std::int32_t index) const {
        if (index < options_.hiddenCount && options_.hiddenLayers != nullptr && options_.hiddenLayers[index] != 0)
            return false;
        return document_.layers[index].visible != 0;
    }

    LayerBlend BlendOf(std::int32_t index) {
        const PS30Layer& layer = document_.layers[index];
        LayerBlend blend;
        const std::optional<BlendMode> mode = BlendModeOfKey(layer.blendMode);
        if (!mode) NoteSkip(report_, index, kRenderSkip_UnknownMode);
        blend.mode = mode.value_or(BlendMode::Normal);
        blend.opacity = layer.opacity / 255.0f;
        blend.dissolveSeed = static_cast<std::uint32_t>(index);
        return blend;
    }

    KroResult DrawLayer(std::int32_t index, WorkImage<Sample>& target) {
        WorkImage<Sample> pixels(document_.handles);
        const KroResult result = DecodeLayer(document_, stream_, index, form_, DecodeChoice{}, pixels);
        if (result != kKroOk) return result;
        if (!pixels.Held()) return kKroOk;
        const LayerBlend blend = BlendOf(index);
        const PixelRect area = Intersect(pixels.Rect(), target.Rect());
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            CompositeRow(form_.space, blend, RowOrigin{area.left, y}, pixels.At(area.left, y),
                         static_cast<const Sample*>(nullptr), target.At(area.left, y), std::size_t(area.Width()));
        }
        return kKroOk;
    }

    CPS30Document& document_;
    DocumentStream& stream_;
    WorkForm form_;
    const RenderOptions& options_;
    RenderReport* report_;
};

template <typename Sample>
KroResult RenderAt(CPS30Document& document, DocumentStream& stream, const WorkForm& form, const RenderOptions& options,
                   RenderedRows& out, RenderReport* report) {
    const PS30Header& header = document.file.header;
    WorkImage<Sample> canvas(document.handles);
    if (!canvas.Allocate(PixelRect{0, 0, header.width, header.height}, form.Channels())) return kKroErr_OutOfMemory;
    Compositor<Sample> compositor(document, stream, form, options, report);
    const KroResult result = compositor.RenderLevel(0, document.layerCount, canvas);
    if (result != kKroOk) return result;
    return DeliverCanvas(canvas, form, document.handles, options.bandBytes, out);
}

}  // namespace

KroResult RenderComposite(CPS30Document& document, DocumentStream& stream, const RenderOptions& options,
                          RenderedRows& out, RenderReport* report) {
    if (report != nullptr) *report = RenderReport{};
    if (document.handles == nullptr) return kKroErr_NoInterface;
    if (document.layerCount > 0 && document.layers == nullptr) return kKroErr_BadArgument;
    WorkForm form;
    if (!WorkFormOf(document, &form)) return kKroErr_BadFormat;
    switch (form.depth) {
    case 8: return RenderAt<std::uint8_t>(document, stream, form, options, out, report);
    case 16: return RenderAt<std::uint16_t>(document, stream, form, options, out, report);
    default: return RenderAt<float>(document, stream, form, options, out, report);
    }
}
