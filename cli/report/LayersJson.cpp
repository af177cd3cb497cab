/*
 * Writes the record of an export as JSON and reads such a record back. LayersJson describes the
 * document, its composite and each layer with the image file written for it; ListedImages parses
 * an existing record and rebuilds the ExportedImage values, provided it has the same source and
 * canvas setting. The two halves must agree on key names and on what null means, so a change to
 * one needs the matching change in the other. CompositeRenderingJson makes the rendering object
 * that the composite's entry carries, and CssBlendMode separately maps blend keys to CSS names.
 * The ordered JSON type keeps keys in the order they are added.
 */
#include "cli/report/LayersJson.h"

#include <array>
#include <fstream>
#include <string_view>

#include "cli/export/PixelTypes.h"
#include "cli/report/RenderingJson.h"

namespace psd30 {
namespace {

nlohmann::ordered_json Optional(const auto& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

// An image that was not written looks the same as one never exported: both keys are present and
// null. ListedImage relies on this, since a null file makes it skip the entry.
nlohmann::ordered_json ImageJson(const std::optional<ExportedImage>& image) {
    if (!image || !image->outcome.written) return {{"file", nullptr}, {"pixelType", nullptr}};
    return {{"file", image->fileName},
            {"pixelType", image->outcome.pixelType ? nlohmann::ordered_json(PixelTypeName(*image->outcome.pixelType))
                                                   : nlohmann::ordered_json()}};
}

// The composite's entry: its file, and whether it was rendered and what was left out.
nlohmann::ordered_json CompositeJson(const std::optional<ExportedImage>& image) {
    nlohmann::ordered_json json = ImageJson(image);
    // The is_object() test must come before value(), which throws on other types. Without a
    // written image and its rendering object, both keys become null, so "rendered" has three
    // states: true, false and unknown.
    const bool known = image && image->outcome.written && image->rendering.is_object();
    const nlohmann::ordered_json unknown;
    json["rendered"] = known ? image->rendering.value("rendered", unknown) : unknown;
    json["rendering"] = known ? image->rendering.value("rendering", unknown) : unknown;
    return json;
}

nlohmann::ordered_json BoundsJson(const KroRect& rect) {
    return {{"top", rect.top}, {"left", rect.left}, {"bottom", rect.bottom}, {"right", rect.right}};
}

nlohmann::ordered_json GroupJson(const LayerDescription& layer) {
    // A module that tells neither kind nor parent gives null for the whole group. If either is
    // told, an object follows.
    if (!layer.groupKind && !layer.parentLayer) return nullptr;
    nlohmann::ordered_json group = nlohmann::ordered_json::object();
    if (layer.groupKind) {
        const hostkit::PropertyEntry& kind = *layer.groupKind;
        // The kind is written as a number when it reads as one, otherwise as text. If it reads as
        // neither, "kind" is left out, while "parent" is always written, null when there is none.
        if (const auto number = kind.AsInt32()) {
            group["kind"] = *number;
        } else if (const auto text = kind.AsString()) {
            group["kind"] = *text;
        }
    }
    group["parent"] = Optional(layer.parentLayer);
    return group;
}

nlohmann::ordered_json LayerJson(const LayerDescription& layer, const std::optional<ExportedImage>& image) {
    nlohmann::ordered_json json = {{"index", layer.index}, {"name", layer.DisplayName()}};
    json["bounds"] = layer.bounds ? BoundsJson(*layer.bounds) : nlohmann::ordered_json();
    json["opacity"] = Optional(layer.opacity);
    json["blendMode"] =
        layer.blendMode ? nlohmann::ordered_json(BlendModeText(*layer.blendMode)) : nlohmann::ordered_json();
    json["visible"] = Optional(layer.visible);
    json["clipping"] = Optional(layer.clipping);
    json["group"] = GroupJson(layer);
    // Merges "file" and "pixelType" into the layer's own object instead of nesting them, which is
    // where ListedImage looks for them.
    json.update(ImageJson(image));
    return json;
}

// An entry's file, when it is a plain name in the directory, and its pixel type.
std::optional<ExportedImage> ListedImage(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto file = entry.find("file");
    if (file == entry.end() || !file->is_string()) return std::nullopt;
    const std::string name = file->get<std::string>();
    // The name is to be joined to the directory, so anything that could lead elsewhere is refused:
    // "../a.png" and "a/b.png" by their slash, "C:a.png" by its colon.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos) {
        return std::nullopt;
    }
    ExportedImage image{name, ImageOutcome{}, nullptr};
    // A listed file name stands for a written image; whether the file still exists is not checked
    // here.
    image.outcome.written = true;
    const auto rendered = entry.find("rendered");
    const auto rendering = entry.find("rendering");
    // A null or missing "rendered" leaves the rendering null, so CompositeJson writes unknown
    // again on the next pass. A true or false is restored, with its details only if they are an
    // object.
    if (rendered != entry.end() && rendered->is_boolean()) {
        const bool described = rendering != entry.end() && rendering->is_object();
        image.rendering = {{"rendered", rendered->get<bool>()}, {"rendering", described ? *rendering : nlohmann::json()}};
    }
    const auto type = entry.find("pixelType");
    if (type != entry.end() && type->is_string()) {
        const std::optional<TypeRequest> named = ParseTypeRequest(type->get<std::string>());
        // Only a name that parses to a specific code sets the pixel type. Any other leaves it
        // unset, and the image is still returned.
        if (named && named->kind == TypeRequest::Kind::Code) image.outcome.pixelType = named->code;
    }
    return image;
}

}  // namespace

std::map<std::int32_t, ExportedImage> ListedImages(const std::filesystem::path& layersJson, const std::string& source,
                                                   bool canvas) {
    std::map<std::int32_t, ExportedImage> images;
    std::error_code error;
    // symlink_status does not follow links, so a symbolic link is not a regular file here. A
    // missing path or an error also ends in an empty map.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(layersJson, error))) return images;
    std::ifstream stream(layersJson, std::ios::binary);
    // With exceptions turned off, malformed text gives a discarded value, which fails the
    // is_object() test below.
    const nlohmann::json json = nlohmann::json::parse(stream, nullptr, false);
    // is_object() comes first because value() throws on other types. A missing key reads as null
    // and matches neither the string nor the bool, so such a record yields nothing.
    if (!json.is_object() || json.value("source", nlohmann::json()) != source ||
        json.value("canvas", nlohmann::json()) != canvas) {
        return images;
    }
    if (const auto composite = json.find("composite"); composite != json.end()) {
        // The composite is stored under -1, which no layer can take, since negative indexes are
        // rejected below.
        if (std::optional<ExportedImage> image = ListedImage(*composite)) images.emplace(-1, std::move(*image));
    }
    const auto layers = json.find("layers");
    if (layers == json.end() || !layers->is_array()) return images;
    for (const nlohmann::json& layer : *layers) {
        const auto index = layer.is_object() ? layer.find("index") : layer.end();
        // The range is checked in 64 bits before narrowing: 2147483648 is skipped instead of
        // wrapping to a negative index. A bad entry drops only itself.
        if (index == layer.end() || !index->is_number_integer() || index->get<std::int64_t>() < 0 ||
            index->get<std::int64_t>() > INT32_MAX) {
            continue;
        }
        if (std::optional<ExportedImage> image = ListedImage(layer)) {
            // emplace keeps the first image when an index occurs twice.
            images.emplace(static_cast<std::int32_t>(index->get<std::int64_t>()), std::move(*image));
        }
    }
    return images;
}

nlohmann::ordered_json LayersJson(const ExportRecord& record) {
    const DocumentReport& report = record.report;
    nlohmann::ordered_json json = {{"schemaVersion", kLayersJsonSchemaVersion}, {"source", report.path}};
    if (report.header) json["size"] = {{"width", report.header->width}, {"height", report.header->height}};
    json["canvas"] = record.canvas;
    json["composite"] = CompositeJson(record.composite);
    nlohmann::ordered_json layers = nlohmann::ordered_json::array();
    for (const LayerDescription& layer : report.layers) {
        // Images are found by the layer's index, not its place in the list. A layer without one
        // still gets an entry, with null file and pixel type.
        const auto found = record.layers.find(layer.index);
        layers.push_back(LayerJson(
            layer, found == record.layers.end() ? std::nullopt : std::optional<ExportedImage>(found->second)));
    }
    json["layers"] = layers;
    return json;
}

nlohmann::ordered_json CompositeRenderingJson(const std::optional<RenderingReport>& rendering) {
    // A missing report and one whose rendered value is 0 both count as not rendered; "rendering"
    // is then null but still present.
    const bool rendered = rendering && rendering->report.rendered != 0;
    return {{"rendered", rendered},
            {"rendering", rendered ? RenderingJson<nlohmann::ordered_json>(*rendering) : nlohmann::ordered_json()}};
}

std::optional<std::string> CssBlendMode(std::int32_t key) {
    struct Pair {
        std::string_view key;
        std::string_view css;
    };
    // Keys are compared at their full four characters, so the trailing space counts: "mul " gives
    // "multiply", and "mul" would match nothing. A key outside the table gives nullopt, leaving
    // the fallback to the caller. The array size must follow when a pair is added.
    static constexpr std::array<Pair, 16> kModes = {{{"norm", "normal"},
                                                     {"mul ", "multiply"},
                                                     {"scrn", "screen"},
                                                     {"over", "overlay"},
                                                     {"dark", "darken"},
                                                     {"lite", "lighten"},
                                                     {"hLit", "hard-light"},
                                                     {"sLit", "soft-light"},
                                                     {"diff", "difference"},
                                                     {"smud", "exclusion"},
                                                     {"div ", "color-dodge"},
                                                     {"idiv", "color-burn"},
                                                     {"hue ", "hue"},
                                                     {"sat ", "saturation"},
                                                     {"colr", "color"},
                                                     {"lum ", "luminosity"}}};
    const std::string text = BlendModeText(key);
    for (const Pair& mode : kModes) {
        if (text == mode.key) return std::string(mode.css);
    }
    return std::nullopt;
}

}  // namespace psd30
