#include "pixels/ChannelPlan.h"

#include <algorithm>

#include "pixels/ColorModes.h"

namespace {

ChannelStore Into(std::int32_t component) { return ChannelStore{StoreOp::kComponent, component, false, false}; }
ChannelStore Op(StoreOp op) { return ChannelStore{op, 0, false, false}; }

}  // namespace

std::int32_t ChannelPlan::ColourChannels() const {
    const ColorModeRule* rule = ColorModeRuleFor(document_.file);
    return rule != nullptr ? rule->colourChannels : 1;
}

// Whether channel (composite number or layer id) `index` holds ink amounts.
// Inks multiplied by the black are taken as stored.
bool ChannelPlan::InkChannel(std::int32_t index) const {
    if (layout_.storedInks) return false;
    const ColorModeRule* rule = ColorModeRuleFor(document_.file);
    return rule != nullptr && rule->inks && index < rule->colourChannels;
}

// Where colour channel `index` (composite channel number or layer channel id)
// goes. Colour channels always replace what is there.
ChannelStore ChannelPlan::ColourStore(std::int32_t index) const {
    switch (layout_.branch) {
    case StoreBranch::kExpand:
        if (index != 0) return ChannelStore{};
        if (const std::int32_t key = TransparentIndex(); key >= 0) return ChannelStore{StoreOp::kExpandKeyed, key, false, false};
        if (layout_.grayLevels) return Op(StoreOp::kGrayLevels);
        return Op(StoreOp::kExpandTable);
    case StoreBranch::kCMYK:
        if (index < 3) return Into(index);
        if (index != 3) return ChannelStore{};
        return Op(layout_.multiplyBlack ? StoreOp::kMultiplyBlack : StoreOp::kFoldBlack);
    case StoreBranch::kBits:
        return index == 0 ? Op(StoreOp::kBitsToRGB) : ChannelStore{};
    case StoreBranch::kNative:
        break;
    }
    return index < layout_.components ? Into(index) : ChannelStore{};
}

// The composite's transparent index where it becomes the alpha of RGBA, or -1.
std::int32_t ChannelPlan::TransparentIndex() const {
    return layout_.alphaComponent == 3 && layout_.components == 4 ? layout_.transparentIndex : -1;
}

PlannedChannel ChannelPlan::Composite(std::int32_t channel) const {
    PlannedChannel planned;
    planned.inkSamples = InkChannel(channel);
    planned.colourSamples = channel < ColourChannels();
    // The composite's first channel past the colour channels is its alpha
    // where the delivered pixel has one; the rest have no place once converted.
    const std::int32_t colours = ColourChannels();
    if (layout_.branch != StoreBranch::kNative && channel >= colours) {
        // A transparent index alone decides the alpha.
        if (channel == colours && layout_.alphaComponent >= 0 && TransparentIndex() < 0)
            planned.store = Into(layout_.alphaComponent);
        return planned;
    }
    planned.store = ColourStore(channel);
    return planned;
}

PlannedChannel ChannelPlan::LayerChannel(const PS30Layer& layer, std::int32_t id) {
    PlannedChannel planned;
    if (id < -2 || (id == -2 && !layer.maskEnabled)) {
        planned.reader = ChannelReader::kSkip;
        return planned;
    }
    if (id >= 0) {
        planned.inkSamples = InkChannel(id);
        planned.colourSamples = id < ColourChannels();
        planned.store = ColourStore(id);
        // A further colour channel never lands on the alpha.
        if (planned.store.op == StoreOp::kComponent && planned.store.component == layout_.alphaComponent)
            planned.store = ChannelStore{};
        return planned;
    }
    planned.reader = id == -2 ? ChannelReader::kUserMask : ChannelReader::kRows;
    if (layout_.alphaComponent >= 0) {
        planned.store = Into(layout_.alphaComponent);
        planned.store.invert = id == -2 && layer.maskInvert;
        planned.store.combine = alphaStored_;
        alphaStored_ = true;
    }
    return planned;
}

PlanCoverage CoverageOf(const CPS30Document& document, const OutputLayout& layout) {
    bool written[8] = {};
    auto note = [&](const ChannelStore& store) {
        if (store.combine) return;  // multiplies into what an earlier channel wrote
        if (store.op == StoreOp::kComponent && store.component >= 0 && store.component < 8)
            written[store.component] = true;
        if (store.op == StoreOp::kExpandTable || store.op == StoreOp::kBitsToRGB || store.op == StoreOp::kExpandKeyed ||
            store.op == StoreOp::kGrayLevels)
            written[0] = written[1] = written[2] = true;
        if (store.op == StoreOp::kExpandKeyed) written[3] = true;
    };
    ChannelPlan plan(document, layout);
    if (document.currentLayer < 0) {
        const std::int32_t channels = std::min<std::int32_t>(document.file.header.channelCount, layout.components + 8);
        for (std::int32_t k = 0; k < channels; ++k) note(plan.Composite(k).store);
    } else {
        const PS30Layer& layer = document.layers[document.currentLayer];
        const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
        for (int k = 0; k < kept; ++k) note(plan.LayerChannel(layer, layer.channelIds[k]).store);
    }
    PlanCoverage coverage;
    coverage.alphaWritten = layout.alphaComponent >= 0 && layout.alphaComponent < 8 && written[layout.alphaComponent];
    coverage.everyComponentWritten = layout.components <= 8 &&
                                     std::all_of(written, written + layout.components, [](bool w) { return w; });
    return coverage;
}
