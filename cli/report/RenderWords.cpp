/*
 * Words what a renderer left out of a composite drawn from the layers. RenderSkipKinds turns
 * feature bits into phrases, NamedKinds adds the names the module gave, and RenderSkipWords makes
 * a sentence with layer counts. PlaceholderWords appends that sentence to its note on a file
 * without a real composite, after asking ModuleRendersComposite who does the drawing.
 */
#include "cli/report/RenderWords.h"

namespace psd30 {
namespace {

std::string Layers(std::int32_t count) { return std::to_string(count) + (count == 1 ? " layer" : " layers"); }

std::string Joined(const std::vector<std::string>& words, const char* separator = ", ") {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
    return text;
}

// "Exposure, not drawn in CMYK"
std::string AdjustmentWords(const hostkit::UndrawnAdjustment& adjustment) {
    return adjustment.why.empty() ? adjustment.name : adjustment.name + ", " + adjustment.why;
}

// No names give no brackets, so a kind the module did not detail stands alone.
std::string Parenthesised(const std::vector<std::string>& names, const char* separator) {
    return names.empty() ? std::string() : " (" + Joined(names, separator) + ")";
}

}  // namespace

std::vector<std::string> NamedKinds(std::uint32_t skippedFeatures, const hostkit::UndrawnNames& undrawn) {
    std::vector<std::string> kinds = RenderSkipKinds(skippedFeatures);
    std::vector<std::string> adjustments;
    for (const hostkit::UndrawnAdjustment& adjustment : undrawn.adjustments) {
        adjustments.push_back(AdjustmentWords(adjustment));
    }
    // The kinds are matched by their text, so these two strings must stay equal to those in
    // RenderSkipKinds, or the names silently vanish. Adjustments are parted by semicolons because
    // each may hold a comma of its own: "(Exposure, not drawn in CMYK; Curves)".
    for (std::string& kind : kinds) {
        if (kind == "layer effects") kind += Parenthesised(undrawn.effects, ", ");
        if (kind == "adjustment layers") kind += Parenthesised(adjustments, "; ");
    }
    if (undrawn.omitted > 0) kinds.push_back(std::to_string(undrawn.omitted) + " more it did not name");
    return kinds;
}

bool StoresPlaceholderComposite(const DocumentReport& report) {
    return report.traits && (report.traits->features & kKroFeature_PlaceholderComposite) != 0;
}

std::vector<std::string> RenderSkipKinds(std::uint32_t skippedFeatures) {
    static constexpr struct {
        std::uint32_t bit;
        const char* words;
    } kKinds[] = {
        {kKroRenderSkip_Adjustment, "adjustment layers"},
        {kKroRenderSkip_Effects, "layer effects"},
        {kKroRenderSkip_FillWithoutPixels, "fill layers without pixels"},
        {kKroRenderSkip_NoPixels, "layers without stored pixels"},
        {kKroRenderSkip_UnknownMode, "unknown blend modes (drawn as normal)"},
        {kKroRenderSkip_Undecodable, "layer pixels it cannot decode"},
        {kKroRenderSkip_VectorOnly, "vector masks without pixels"},
    };
    std::vector<std::string> kinds;
    // Collects the bits the table covers, so that whatever remains after the loop is reported
    // once, however many unknown bits are set.
    std::uint32_t known = 0;
    for (const auto& kind : kKinds) {
        known |= kind.bit;
        if ((skippedFeatures & kind.bit) != 0) kinds.emplace_back(kind.words);
    }
    if ((skippedFeatures & ~known) != 0) kinds.emplace_back("features it does not name");
    return kinds;
}

std::optional<std::string> RenderSkipWords(const RenderingReport& report) {
    const KroRenderReport& rendering = report.report;
    if (rendering.rendered == 0) return std::nullopt;
    const std::vector<std::string> kinds = NamedKinds(rendering.skippedFeatures, report.undrawn);
    // Either a kind or a layer count is enough to speak; with neither, nothing was left out.
    if (kinds.empty() && rendering.skippedLayers <= 0) return std::nullopt;
    // Without kinds the count takes their place: one skipped layer, index 3, gives "skipped 1
    // layer: layer 3". With kinds the count follows: "skipped layer effects, in 2 layers, the
    // first layer 3".
    std::string text = "skipped " + (kinds.empty() ? Layers(rendering.skippedLayers) : Joined(kinds));
    if (!kinds.empty() && rendering.skippedLayers > 0) text += ", in " + Layers(rendering.skippedLayers);
    // A negative firstSkipped means no layer is known, and the index is left off.
    if (rendering.skippedLayers > 0 && rendering.firstSkipped >= 0) {
        text += (rendering.skippedLayers == 1 ? ": layer " : ", the first layer ") + std::to_string(rendering.firstSkipped);
    }
    return text;
}

bool ModuleRendersComposite(const DocumentReport& report) {
    // The placeholder test must stay first: it is also what ensures that traits exist before they
    // are dereferenced at the end.
    return StoresPlaceholderComposite(report) && !report.layers.empty() && report.traits->rules == kKroRules_Later;
}

std::optional<std::string> PlaceholderWords(const DocumentReport& report) {
    if (!StoresPlaceholderComposite(report)) return std::nullopt;
    std::string text = "the file stores no real composite, only a placeholder";
    // Returns before any mention of rendering, since without layers neither the module nor export
    // --render has anything to draw.
    if (report.layers.empty()) return text + ", and there are no layers to render it from";
    const bool moduleRenders = ModuleRendersComposite(report);
    text += moduleRenders ? ": the module renders it from the layers" : " (export --render draws it from the layers)";
    if (report.rendering) {
        if (const std::optional<std::string> skips = RenderSkipWords(*report.rendering)) text += "; the renderer " + *skips;
    }
    return text;
}

}  // namespace psd30
