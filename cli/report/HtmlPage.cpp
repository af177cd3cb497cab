#include "cli/report/HtmlPage.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "cli/export/PixelTypes.h"
#include "cli/report/BlendFilters.h"
#include "cli/report/LayerTree.h"

namespace psd30 {
namespace {

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A file name as a relative URL: every byte outside a small safe set percent-encoded.
std::string UrlOf(const std::string& fileName) {
    std::string url;
    for (const char c : fileName) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.') {
            url += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            url += hex;
        }
    }
    return url;
}

std::string OpacityText(const LayerDescription& layer) {
    char text[16];
    std::snprintf(text, sizeof text, "%.4f", layer.opacity.value_or(255) / 255.0);
    return text;
}

std::string Id(const LayerDescription& layer) { return "layer-" + std::to_string(layer.index); }

// Where an image lies on the page, in pixels.
struct Place {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
};

// A layer's image at its bounds, or over the whole document with --canvas.
Place PlaceOf(const LayerDescription& layer, const DocumentReport& report, bool canvas) {
    if (canvas) {
        return report.header ? Place{0, 0, report.header->width, report.header->height} : Place{};
    }
    const KroRect bounds = layer.bounds.value_or(KroRect{0, 0, 0, 0});
    return Place{bounds.left, bounds.top, std::int64_t{bounds.right} - bounds.left,
                 std::int64_t{bounds.bottom} - bounds.top};
}

bool IsPassThrough(std::int32_t key) {
    // The record of a pass-through group holds "norm" (its true mode is kept in
    // a block of the file no module reports), so a "norm" group passes through.
    const std::string text = BlendModeText(key);
    return text == "pass" || text == "norm";
}

// A group blends its members as one picture (isolated) only when it has a mode of its own.
std::string GroupBlendStyle(const LayerDescription& group) {
    if (!group.blendMode || IsPassThrough(*group.blendMode)) return "";
    const std::optional<std::string> css = CssBlendMode(*group.blendMode);
    return "isolation:isolate;mix-blend-mode:" + css.value_or("normal") + ";";
}

std::string LayerBlendStyle(const LayerDescription& layer) {
    if (!layer.blendMode) return "";
    const std::optional<std::string> css = CssBlendMode(*layer.blendMode);
    return css ? "mix-blend-mode:" + *css + ";" : "";
}

// The element of a group, or of a clipping base and the layers clipped to it.
std::string GroupOpening(const LayerDescription& group) {
    std::string style = "opacity:" + OpacityText(group) + ";" + GroupBlendStyle(group);
    if (!group.visible.value_or(true)) style += "display:none;";
    return "<div id=\"" + Id(group) + "\" class=\"group\" style=\"" + style + "\">\n";
}

// The base's alpha as an inline mask, its image at its place relative to the
// clipped layer's. An inline mask, not the base image as a CSS mask-image: a
// browser fetches those across origins, which a page opened from disk may
// not do, and would then hide the layer.
std::string ClipMask(const LayerDescription& clipped, const Place& at, const Place& baseAt,
                     const ExportedImage& baseImage) {
    std::ostringstream mask;
    mask << "<svg class=\"mask\" width=\"0\" height=\"0\"><mask id=\"clip-" << clipped.index
         << "\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" << at.width << "\" height=\"" << at.height
         << "\" style=\"mask-type:alpha\"><image href=\"" << UrlOf(baseImage.fileName) << "\" x=\""
         << baseAt.left - at.left << "\" y=\"" << baseAt.top - at.top << "\" width=\"" << baseAt.width
         << "\" height=\"" << baseAt.height << "\" preserveAspectRatio=\"none\"/></mask></svg>\n";
    return mask.str();
}

// How a layer is clipped on the page.
enum class Clip { None, ToLayer, ToGroup, ToNothing };

Clip ClipOf(const ExportRecord& record, const LayerTree& tree, std::int32_t layer) {
    const auto base = tree.clipBases.find(layer);
    if (base == tree.clipBases.end()) return Clip::None;
    if (tree.MembersOf(base->second)) return Clip::ToGroup;
    const auto image = record.layers.find(base->second);
    return image != record.layers.end() && image->second.outcome.written ? Clip::ToLayer : Clip::ToNothing;
}

// The tags of the stage: the layers' images nested in their groups' elements.
// A layer with clipped layers above it is an element that holds its image and
// theirs, and takes the base's opacity, blend mode and visibility, which
// apply to the clipped layers too.
class StageWriter {
public:
    StageWriter(const ExportRecord& record, const LayerTree& tree) : record_(record), tree_(tree) {}

    std::string Write() {
        // A loop, not a recursion: a hostile file may nest as deep as it has layers.
        std::vector<Level> levels = {{&tree_.top}};
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.clipping && !NextIsClipped(level)) {
                level.clipping = false;
                Line(Depth(levels), "</div>\n");
            }
            if (level.next == level.members->size()) {
                levels.pop_back();
                if (!levels.empty()) Line(Depth(levels), "</div>\n");
                continue;
            }
            const LayerDescription& layer = Layer((*level.members)[level.next++]);
            if (const std::vector<std::int32_t>* members = tree_.MembersOf(layer.index)) {
                Line(Depth(levels), GroupOpening(layer));
                levels.push_back({members});  // level is no longer valid
            } else if (const ExportedImage* image = Written(layer.index)) {
                if (HoldsWrittenClippedLayers(level)) {
                    Line(Depth(levels), GroupOpening(layer));
                    level.clipping = true;
                    WriteBase(Depth(levels), layer, *image);
                } else {
                    WriteLayer(Depth(levels), layer, *image);
                }
            }
        }
        return stage_.str();
    }

private:
    struct Level {
        const std::vector<std::int32_t>* members;
        std::size_t next = 0;
        bool clipping = false;  // in the element of a base and its clipped layers
    };

    static std::size_t Depth(const std::vector<Level>& levels) {
        return levels.size() + (levels.back().clipping ? 1 : 0);
    }

    const LayerDescription& Layer(std::int32_t index) const {
        return record_.report.layers[static_cast<std::size_t>(index)];
    }

    const ExportedImage* Written(std::int32_t index) const {
        const auto found = record_.layers.find(index);
        return found != record_.layers.end() && found->second.outcome.written ? &found->second : nullptr;
    }

    bool NextIsClipped(const Level& level) const {
        return level.next < level.members->size() && tree_.clipBases.contains((*level.members)[level.next]);
    }

    // Whether the layers clipped to the one just taken (those right above it) include one with an image.
    bool HoldsWrittenClippedLayers(const Level& level) const {
        for (std::size_t i = level.next; i < level.members->size(); ++i) {
            const std::int32_t index = (*level.members)[i];
            if (!tree_.clipBases.contains(index)) return false;
            if (Written(index)) return true;
        }
        return false;
    }

    void Line(std::size_t depth, const std::string& tag) { stage_ << std::string(2 + 2 * depth, ' ') << tag; }

    // The base inside its element, which carries its opacity, blend mode and visibility.
    void WriteBase(std::size_t depth, const LayerDescription& layer, const ExportedImage& image) {
        const Place at = PlaceOf(layer, record_.report, record_.canvas);
        const std::string style = record_.canvas ? "" : " style=\"left:" + std::to_string(at.left) + "px;top:" +
                                                            std::to_string(at.top) + "px;\"";
        Line(depth, "<img src=\"" + UrlOf(image.fileName) + "\"" + style + " alt=\"\">\n");
    }

    void WriteLayer(std::size_t depth, const LayerDescription& layer, const ExportedImage& image) {
        const Place at = PlaceOf(layer, record_.report, record_.canvas);
        const Clip clip = ClipOf(record_, tree_, layer.index);
        if (layer.blendMode && !CssBlendMode(*layer.blendMode) && HasBlendFilter(*layer.blendMode)) {
            WriteFilteredLayer(depth, layer, image, at, clip);
            return;
        }
        std::ostringstream style;
        if (!record_.canvas) style << "left:" << at.left << "px;top:" << at.top << "px;";
        style << "opacity:" << OpacityText(layer) << ";" << LayerBlendStyle(layer);
        if (clip == Clip::ToLayer) {
            // Seen only through the base's pixels.
            const std::int32_t base = tree_.clipBases.at(layer.index);
            Line(depth, ClipMask(layer, at, PlaceOf(Layer(base), record_.report, record_.canvas), *Written(base)));
            style << "mask-image:url(#clip-" << layer.index << ");";
        }
        // An empty base lets nothing through.
        if (!layer.visible.value_or(true) || clip == Clip::ToNothing) style << "display:none;";
        Line(depth, "<img id=\"" + Id(layer) + "\" src=\"" + UrlOf(image.fileName) + "\" style=\"" + style.str() +
                        "\" alt=\"\">\n");
    }

    // A mode CSS lacks: an empty element at the layer's place whose backdrop a
    // filter blends with the layer's image (and clips to the base's, inside the filter).
    void WriteFilteredLayer(std::size_t depth, const LayerDescription& layer, const ExportedImage& image,
                            const Place& at, Clip clip) {
        BlendFilterImage filtered{UrlOf(image.fileName), at.width, at.height, layer.opacity.value_or(255) / 255.0, {}};
        if (clip == Clip::ToLayer) {
            const std::int32_t base = tree_.clipBases.at(layer.index);
            const Place baseAt = PlaceOf(Layer(base), record_.report, record_.canvas);
            filtered.clip = BlendFilterClip{UrlOf(Written(base)->fileName), baseAt.left - at.left,
                                            baseAt.top - at.top, baseAt.width, baseAt.height};
        }
        const std::string id = "blend-" + std::to_string(layer.index);
        Line(depth, "<svg class=\"mask\" width=\"0\" height=\"0\">" +
                        BlendFilter(*layer.blendMode, id, filtered).value_or("") + "</svg>\n");
        std::ostringstream style;
        if (!record_.canvas) style << "left:" << at.left << "px;top:" << at.top << "px;";
        style << "width:" << at.width << "px;height:" << at.height << "px;backdrop-filter:url(#" << id << ");";
        if (!layer.visible.value_or(true) || clip == Clip::ToNothing) style << "display:none;";
        Line(depth, "<div id=\"" + Id(layer) + "\" class=\"blend\" style=\"" + style.str() + "\"></div>\n");
    }

    const ExportRecord& record_;
    const LayerTree& tree_;
    std::ostringstream stage_;
};

// What the page cannot show as the document does.
std::string LayerNotes(const LayerDescription& layer, bool group, Clip clip, bool exported) {
    std::string notes;
    const bool modeShown = !layer.blendMode || CssBlendMode(*layer.blendMode) ||
                           (group ? IsPassThrough(*layer.blendMode) : HasBlendFilter(*layer.blendMode));
    if (!modeShown) notes += " blend mode " + BlendModeText(*layer.blendMode) + " shown as normal;";
    if (clip == Clip::ToGroup) notes += " clipped to the group below in the document, not here;";
    if (clip == Clip::ToNothing) notes += " clipped to a layer without an image: not shown;";
    if (IsGroupEnd(layer)) {
        notes += " where a group ends;";
    } else if (!exported && !group) {
        notes += " not exported;";
    }
    return notes.empty() ? notes : notes.substr(1, notes.size() - 2);
}

// The list entry that shows and hides a layer or a group.
std::string LayerEntry(const ExportRecord& record, const LayerTree& tree, const LayerDescription& layer) {
    const bool group = tree.MembersOf(layer.index) != nullptr;
    const auto image = record.layers.find(layer.index);
    const bool exported = image != record.layers.end() && image->second.outcome.written;
    const Clip clip = ClipOf(record, tree, layer.index);
    const std::string notes = LayerNotes(layer, group, clip, exported);
    std::string entry = "    <li><label><input type=\"checkbox\" data-layer=\"" + Id(layer) + "\"";
    if ((!exported && !group) || clip == Clip::ToNothing) {
        entry += " disabled";
    } else if (layer.visible.value_or(true)) {
        entry += " checked";
    }
    entry += "> " + std::to_string(layer.index) + " " + Escaped(layer.DisplayName()) + (group ? " (group)" : "") +
             "</label>";
    if (!notes.empty()) entry += " <small>(" + Escaped(notes) + ")</small>";
    return entry + "</li>\n";
}

constexpr const char* kScript = R"(  <script>
    for (const box of document.querySelectorAll('input[data-layer]')) {
      box.addEventListener('change', () => {
        document.getElementById(box.dataset.layer).style.display = box.checked ? '' : 'none';
      });
    }
    const swap = document.getElementById('show-composite');
    if (swap) swap.addEventListener('change', () => {
      document.getElementById('composite-over').style.visibility = swap.checked ? 'visible' : 'hidden';
    });
  </script>
)";

}  // namespace

std::string HtmlPage(const ExportRecord& record) {
    const DocumentReport& report = record.report;
    const std::uint32_t width = report.header ? report.header->width : 0;
    const std::uint32_t height = report.header ? report.header->height : 0;
    const bool composite = record.composite && record.composite->outcome.written;
    const std::string title = Escaped(std::filesystem::path(report.path).filename().string());
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n"
         << "  <meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self'; "
            "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
         << "  <title>" << title << "</title>\n  <style>\n"
         << "    body { margin: 0; font: 14px sans-serif; background: #fff; color: #222; }\n"
         << "    .stage { position: relative; width: " << width << "px; height: " << height
         << "px; overflow: hidden; isolation: isolate; }\n"
         << "    .stage img { position: absolute; left: 0; top: 0; image-rendering: pixelated; }\n"
         << "    .stage .group { position: absolute; left: 0; top: 0; width: 100%; height: 100%; }\n"
         << "    .stage .mask, .stage .blend { position: absolute; left: 0; top: 0; }\n"
         << "    section { padding: 12px; }\n    ul { list-style: none; padding: 0; }\n  </style>\n</head>\n<body>\n";
    const LayerTree tree = NestLayers(report.layers);
    page << "  <div class=\"stage\" id=\"layers-view\">\n" << StageWriter(record, tree).Write();
    if (composite) {
        page << "    <img id=\"composite-over\" src=\"" << UrlOf(record.composite->fileName)
             << "\" style=\"visibility:hidden\" alt=\"\">\n";
    }
    page << "  </div>\n  <section>\n    <h1>" << title << "</h1>\n    <p>" << width << " x " << height
         << " pixels; the layers above are placed at their bounds in file order, nested in their groups, with their "
            "opacity, visibility, blend mode and clipping.</p>\n";
    if (composite) {
        page
            << "    <p><label><input type=\"checkbox\" id=\"show-composite\"> show the document's composite image over "
               "the layers</label></p>\n";
    }
    page << "    <ul>\n";
    for (const LayerDescription& layer : report.layers) page << LayerEntry(record, tree, layer);
    page << "    </ul>\n";
    if (composite) {
        page << "    <h2>Composite</h2>\n    <img src=\"" << UrlOf(record.composite->fileName) << "\" width=\"" << width
             << "\" height=\"" << height << "\" alt=\"the composite image\">\n";
    }
    page << "  </section>\n" << kScript << "</body>\n</html>\n";
    return page.str();
}

}  // namespace psd30
