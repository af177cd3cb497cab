/*
 * Turns what a document's header and layers use into short tags, so that a table row shows which
 * features a file exercises. Each layer's record is read first, then its fields and content bits
 * are tested one by one; a layer with effects is passed to a helper that adds to the same set.
 * Because the tags are kept in a set, a feature used by many layers appears once, and the order
 * does not depend on the layer order.
 */
#include "bench/agreement/AgreementFeatures.h"

#include <set>

#include "document/LayerRenderInfo.h"
#include "render/BlendMode.h"
#include "render/effects/LayerStyleHook.h"
#include "render/effects/PatternTiles.h"
#include "render/effects/StyledLayer.h"

namespace agreement {
namespace {

// Takes the bytes from the highest down and drops trailing padding, so 0x6D756C20 ('mul ') gives
// "mul".
std::string KeyText(std::uint32_t key) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((key >> shift) & 0xFF);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// True when the ranges tested all read 0, 0, 255, 255, and also when the layer has none. The loop
// stops at kMaxBlendRanges even if the layer's count is larger.
bool DefaultRanges(const PS30Layer& layer) {
    for (int i = 0; i < layer.blendRangeCount && i < kMaxBlendRanges; ++i) {
        const std::uint8_t* r = layer.blendRanges[i];
        if (r[0] != 0 || r[1] != 0 || r[2] != 255 || r[3] != 255) return false;
    }
    return true;
}

// The enabled effects by kind ("effect:drop-shadow"), and what of them the
// renderer does not draw ("!effect:bevel-and-emboss"); a style it does not
// read (the older 'lrFX' form) as "!effects".
void InsertEffects(CPS30Document& document, DocumentStream& stream, std::int32_t index, const LayerRenderInfo& info,
                   std::set<std::string>& features) {
    // FeaturesOf joins the tags with spaces, so a space inside an effect's name would split it
    // into two tags.
    const auto dashed = [](std::string_view name) {
        std::string text(name);
        for (char& c : text) c = c == ' ' ? '-' : c;
        return text;
    };
    LayerEffects effects;
    // Without a readable style no single effect can be named, so one mark stands for the whole
    // style.
    if (!ReadLayerStyleEffects(LayerCall{document, stream, index, info, nullptr}, effects)) {
        features.insert("!effects");
        return;
    }
    for (const std::string_view name : StyleEffectNames(effects)) features.insert("effect:" + dashed(name));
    // A pattern counts as drawn where the document holds a tile of it in the working form.
    WorkForm form;
    PatternTiles patterns;
    // When no working form can be had, no tiles are loaded.
    if (WorkFormOf(document, &form)) patterns.Load(document, stream, PatternIdsOf(effects), form);
    StyleSurroundings around;
    around.patterns = patterns.Tiles();
    // An effect listed here has its plain tag from above as well, so the two forms can stand side
    // by side.
    for (const std::string_view name : UndrawnStyleNames(UndrawnStyleOf(effects, around))) {
        features.insert("!effect:" + dashed(name));
    }
    if (document.layers[index].clipping != 0 && HasEffectsBelow(effects)) features.insert("!effect:clipped-below");
}

}  // namespace

std::string FeaturesOf(CPS30Document& document, DocumentStream& stream) {
    std::set<std::string> features;
    const PS30Header& header = document.file.header;
    if (header.depth != 8) features.insert(std::to_string(header.depth) + "-bit");
    if (header.colorMode == kMode_CMYK) features.insert("cmyk");
    if (header.colorMode == kMode_Grayscale) features.insert("gray");
    if (header.colorMode == kMode_Lab) features.insert("lab");
    for (std::int32_t i = 0; i < document.layerCount; ++i) {
        const PS30Layer& layer = document.layers[i];
        LayerRenderInfo info;
        // A failed read does not end the layer's turn. This stands before the groupKind 3 test, so
        // such an entry can still report a bad record, though it adds no other tag.
        if (ReadLayerRenderInfo(document, stream, i, &info) != kKroOk) features.insert("!unreadable-record");
        const bool folder = layer.groupKind == 1 || layer.groupKind == 2;
        if (layer.groupKind == 3) continue;
        // Hidden layers go through all the tests below too, so their features are listed like
        // those of visible ones.
        if (!layer.visible) features.insert("hidden");
        if (folder) {
            // A section blend mode of 0 means none was given, and the layer's own mode counts
            // instead. With 0 there and 'mul ' on the layer, a folder yields "isolated-group" and
            // "mode:mul"; with 'pass' it yields just "group".
            const std::uint32_t key = info.sectionBlendMode != 0 ? info.sectionBlendMode : layer.blendMode;
            const bool pass = key == FourCharacterKey("pass");
            features.insert(pass ? "group" : "isolated-group");
            if (!pass && key != FourCharacterKey("norm")) features.insert("mode:" + KeyText(key));
        } else if (layer.blendMode != FourCharacterKey("norm")) {
            features.insert("mode:" + KeyText(layer.blendMode));
        }
        if (layer.opacity != 255) features.insert("opacity");
        if (info.fillOpacity != 255) features.insert("fill");
        if (layer.clipping) features.insert(info.clippedAsGroup ? "clipping" : "clipping-clbl-off");
        if (layer.hasUserMask && layer.maskEnabled) features.insert("mask");
        if (info.userMaskDensity != 255 || info.vectorMaskDensity != 255) features.insert("mask-density");
        if (info.userMaskFeather > 0 || info.vectorMaskFeather > 0) features.insert("mask-feather");
        if (info.knockout) features.insert("knockout");
        if (!DefaultRanges(layer)) features.insert("blend-if");
        if (info.content & kContent_Adjustment) features.insert("!adjustment:" + KeyText(info.adjustmentKey));
        if (info.content & kContent_Effects) InsertEffects(document, stream, i, info, features);
        // An empty or inverted rectangle counts as no pixels, which decides below whether fill,
        // text and smart object content gets a '!' tag.
        const bool pixels = layer.right > layer.left && layer.bottom > layer.top;
        if (info.content & (kContent_SolidFill | kContent_GradientFill | kContent_PatternFill))
            features.insert(pixels ? "fill-layer" : "!fill-without-pixels");
        if ((info.content & (kContent_Text | kContent_SmartObject)) && !pixels)
            features.insert("!content-without-pixels");
        if (info.content & kContent_Text) features.insert("text");
        if (info.content & kContent_SmartObject) features.insert("smart-object");
        if (info.content & kContent_VectorMask) features.insert("vector-mask");
        if (info.content & kContent_Artboard) features.insert("!artboard");
    }
    std::string text;
    // The set is in byte order, and '!' sorts before digits and letters, so the marked tags lead:
    // "!artboard 16-bit mode:mul".
    for (const std::string& feature : features) text += (text.empty() ? "" : " ") + feature;
    return text.empty() ? "normal" : text;
}

}  // namespace agreement
