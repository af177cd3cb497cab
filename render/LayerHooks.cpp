#include "render/LayerHooks.h"

#include <variant>

#include "document/AdjustmentParse.h"
#include "render/adjustments/AdjustRow.h"
#include "render/effects/FillLayerHook.h"
#include "render/effects/LayerStyleHook.h"

namespace {

template <typename Sample>
void AdjustRows(const Adjustment& adjustment, const PixelRows& pixels) {
    auto* row = static_cast<Sample*>(pixels.first);
    const auto width = static_cast<std::size_t>(pixels.rect.Width());
    for (std::int32_t y = pixels.rect.top; y < pixels.rect.bottom; ++y, row += pixels.rowSamples) {
        AdjustRow(adjustment, pixels.form.space, row, width);
    }
}

void Note(const LayerCall& call, const char* adjustment, const char* why) {
    if (call.undrawn == nullptr) return;
    call.undrawn->adjustment = adjustment;
    call.undrawn->why = why;
}

}  // namespace

// The layer's settings are read again from its record (a damaged block, or a
// kind or colour space the kernels do not draw, leaves the layer undrawn),
// then every row of what lies below is adjusted in place.
bool ApplyAdjustment(const LayerCall& call, const PixelRows& pixels) {
    const CPS30Document& document = call.document;
    if (call.layer < 0 || call.layer >= document.layerCount || document.layers == nullptr) return false;
    Adjustment adjustment;
    Diagnosis failure;
    if (ReadLayerAdjustment(call.stream, document.file.header.version, document.layers[call.layer], call.layer,
                            adjustment, failure) != kKroOk) {
        Note(call, "an adjustment", "its settings could not be read");
        return false;
    }
    if (std::holds_alternative<std::monostate>(adjustment)) {
        Note(call, "an adjustment of a kind it does not read", nullptr);
        return false;
    }
    if (const char* why = WhyNotDrawn(adjustment, pixels.form.space)) {
        Note(call, AdjustmentName(adjustment), why);
        return false;
    }
    if (pixels.first == nullptr || pixels.rect.Empty()) return true;
    if (pixels.form.depth == 8) AdjustRows<std::uint8_t>(adjustment, pixels);
    else if (pixels.form.depth == 16) AdjustRows<std::uint16_t>(adjustment, pixels);
    else AdjustRows<float>(adjustment, pixels);
    return true;
}

// Effects are drawn by the layer styles' kernels (render/effects/LayerStyleHook.h).
bool DrawEffectsBelow(const LayerCall& call, const PixelRows& layerPixels, const PixelRows& backdrop) {
    return DrawLayerStyleBelow(call, layerPixels, backdrop);
}
bool DrawEffectsInside(const LayerCall& call, const PixelRows& layerPixels, float fill) {
    return DrawLayerStyleInside(call, layerPixels, fill);
}

// Fill layers are drawn by the fill kernel (render/effects/FillLayerHook.h).
bool DrawDescribedContent(const LayerCall& call, const PixelRows& pixels) {
    if (call.layer < 0 || call.layer >= call.document.layerCount || call.document.layers == nullptr) return false;
    return DrawLayerFill(call, pixels);
}
