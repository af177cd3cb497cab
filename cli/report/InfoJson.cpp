/*
 * Turns a DocumentReport into the JSON that programs read, with small helpers for a pixel format,
 * an image offer and a layer that InfoJson assembles into one object per document.
 * InfoJsonDocuments then wraps an array of such objects with the schema version and an overall
 * result. A value that could not be read usually stays as a null under its key, while some whole
 * sections are left out instead. The plain nlohmann::json type sorts object keys, so the order of
 * assignments here does not reach the output.
 */
#include "cli/report/InfoOutput.h"

#include "cli/export/PixelTypes.h"
#include "cli/platform/Sha256.h"
#include "cli/report/EntryFormat.h"
#include "cli/report/RenderWords.h"
#include "cli/report/RenderingJson.h"
#include "cli/report/ResultText.h"

namespace psd30 {
namespace {

nlohmann::json FormatJson(const KroPixelFormat& format) {
    return {{"height", format.height},
            {"width", format.width},
            {"xResolution", format.xResolution},
            {"yResolution", format.yResolution},
            {"rowBytes", format.rowBytes},
            {"pixelType", format.pixelType},
            {"componentsPerPixel", format.componentsPerPixel},
            {"bitsPerComponent", format.bitsPerComponent},
            {"paletteCount", format.paletteCount}};
}

// Parallel arrays: candidateNames[i] names the type in candidates[i], in the order offered.
// Starting from array() keeps an empty offer as [] instead of null, and "format" is absent, not
// null, when the offer has none.
nlohmann::json OfferJson(const ImageOffer& offer) {
    nlohmann::json json = {{"ok", offer.result == kKroOk}, {"result", ResultName(offer.result)}, {"candidates", offer.candidates}};
    nlohmann::json names = nlohmann::json::array();
    for (const std::int32_t type : offer.candidates) names.push_back(PixelTypeName(type));
    json["candidateNames"] = names;
    if (offer.format) json["format"] = FormatJson(*offer.format);
    return json;
}

// Takes any optional-like value. An empty one becomes null, so the key survives and a reader can
// tell unread from false or 0.
nlohmann::json OptionalJson(const auto& value) { return value ? nlohmann::json(*value) : nlohmann::json(); }

// A layer whose result is a failure still gets its full entry, with nulls for what is unset. Its
// "ok" covers the layer's own result; the offer under "image" carries a separate one.
nlohmann::json LayerJson(const LayerDescription& layer) {
    nlohmann::json json = {{"index", layer.index}, {"ok", layer.result == kKroOk}, {"result", ResultName(layer.result)}};
    json["name"] = layer.DisplayName();
    // Hex keeps the stored bytes exact, whatever their encoding, beside the name meant for
    // display.
    json["nameBytes"] = HexOf(layer.nameBytes);
    json["bounds"] = layer.bounds ? RectJson(*layer.bounds) : nlohmann::json();
    json["channels"] = OptionalJson(layer.channels);
    json["blendMode"] = layer.blendMode ? nlohmann::json(BlendModeText(*layer.blendMode)) : nlohmann::json();
    json["opacity"] = OptionalJson(layer.opacity);
    json["clipping"] = OptionalJson(layer.clipping);
    json["transparencyProtected"] = OptionalJson(layer.transparencyProtected);
    json["visible"] = OptionalJson(layer.visible);
    json["hasMask"] = layer.hasMask;
    // The "mask" key exists only when hasMask is true, so readers must test "hasMask" first.
    // Inside it, each setting may still be null.
    if (layer.hasMask) {
        json["mask"] = {{"bounds", layer.maskBounds ? RectJson(*layer.maskBounds) : nlohmann::json()},
                        {"defaultColor", OptionalJson(layer.maskDefaultColor)},
                        {"relative", OptionalJson(layer.maskRelative)},
                        {"enabled", OptionalJson(layer.maskEnabled)},
                        {"inverted", OptionalJson(layer.maskInverted)}};
    }
    json["blendRangeCount"] = OptionalJson(layer.blendRangeCount);
    json["image"] = OfferJson(layer.offer);
    nlohmann::json properties = nlohmann::json::array();
    for (const hostkit::PropertyEntry& entry : layer.entries) properties.push_back(EntryJson(entry));
    json["properties"] = properties;
    return json;
}

}  // namespace

nlohmann::json InfoJsonDocuments(const nlohmann::json& documents) {
    bool ok = true;
    // One failed document makes the whole false, and a document without "ok" counts as failed. An
    // empty array gives true. Each element must be an object, because value() throws on other
    // types.
    for (const nlohmann::json& document : documents) ok = ok && document.value("ok", false);
    return {{"schemaVersion", kInfoJsonSchemaVersion}, {"ok", ok}, {"documents", documents}};
}

nlohmann::json InfoJson(const DocumentReport& report, const std::string& kind, const std::vector<std::string>& warnings) {
    nlohmann::json json = {{"file", report.path}, {"ok", report.Attached()}};
    json["probe"] = report.probe ? nlohmann::json(ResultName(*report.probe)) : nlohmann::json();
    json["photoshop30"] = report.Attached();
    json["attach"] = ResultName(report.attachResult);
    // A report that did not attach ends here, holding only file, ok, probe, photoshop30, attach
    // and error. Readers must check "ok" before they look for kind, layers or warnings.
    if (!report.Attached()) {
        json["error"] = report.FailureReason();
        return json;
    }
    json["kind"] = kind;
    if (report.header) {
        const DocumentHeader& h = *report.header;
        json["header"] = {{"width", h.width},         {"height", h.height}, {"channels", h.channels},
                          {"depth", h.depth},         {"colorMode", h.colorMode},
                          {"colorModeName", h.colorModeName}};
    }
    if (report.docBounds) json["docBounds"] = RectJson(*report.docBounds);
    // Only the horizontal resolution is lifted to the top level; both axes remain under
    // composite.format.
    if (report.composite.format) json["resolution"] = report.composite.format->xResolution;
    json["composite"] = OfferJson(report.composite);
    json["placeholderComposite"] = StoresPlaceholderComposite(report);
    json["compositeRendered"] = ModuleRendersComposite(report);
    // The key appears only when something was rendered, so its absence goes with a missing or zero
    // rendered value.
    if (report.rendering && report.rendering->report.rendered != 0) {
        json["rendering"] = RenderingJson<nlohmann::json>(*report.rendering);
    }
    nlohmann::json guides = nlohmann::json::array();
    for (const GuideDescription& guide : report.guides) {
        guides.push_back({{"position", guide.position},
                          {"direction", GuideDirectionName(guide.direction)},
                          {"directionCode", guide.direction},
                          {"text", guide.text}});
    }
    json["guides"] = guides;
    nlohmann::json options = nlohmann::json::array();
    for (const hostkit::PropertyEntry& entry : report.guideOptions) options.push_back(EntryJson(entry));
    // The result sits beside the entries so that an empty list after a failure differs from a
    // document with no options.
    json["guideOptions"] = {{"result", ResultName(report.guideResult)}, {"entries", options}};
    nlohmann::json layers = nlohmann::json::array();
    for (const LayerDescription& layer : report.layers) layers.push_back(LayerJson(layer));
    json["layers"] = layers;
    json["warnings"] = warnings;
    return json;
}

}  // namespace psd30
