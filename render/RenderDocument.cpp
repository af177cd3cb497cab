#include "render/RenderDocument.h"

#include "render/Compositor.h"
#include "render/LayerDecode.h"
#include "render/RenderOutput.h"
#include "render/WorkImage.h"

namespace {

using compositing::Compositor;

template <typename Sample>
KroResult RenderAt(CPS30Document& document, DocumentStream& stream, const WorkForm& form, const RenderOptions& options,
                   RenderedRows& out, RenderReport* report) {
    const PS30Header& header = document.file.header;
    const PixelRect whole{0, 0, header.width, header.height};
    if (!whole.Plausible() || header.width < 0 || header.height < 0) return kKroErr_BadFormat;
    WorkImage<Sample> canvas(document.handles);
    if (!canvas.Allocate(whole, form.Channels())) return kKroErr_OutOfMemory;
    Compositor<Sample> compositor(document, stream, form, options, report);
    KroResult result = compositor.Begin(header.width);
    if (result == kKroOk) result = compositor.RenderLevel(0, document.layerCount, canvas);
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
    // Layers left out are the report's to tell: a rendering that succeeds
    // leaves the operation's diagnosis as it found it.
    const Diagnostics before = document.diagnostics;
    KroResult result = kKroOk;
    switch (form.depth) {
        case 8:
            result = RenderAt<std::uint8_t>(document, stream, form, options, out, report);
            break;
        case 16:
            result = RenderAt<std::uint16_t>(document, stream, form, options, out, report);
            break;
        default:
            result = RenderAt<float>(document, stream, form, options, out, report);
            break;
    }
    if (result == kKroOk) document.diagnostics = before;
    return result;
}
