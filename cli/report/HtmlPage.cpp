#include "cli/report/HtmlPage.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "cli/export/PixelTypes.h"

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

// The image of one exported layer, placed at its bounds (or over the whole canvas with --canvas).
std::string LayerImage(const LayerDescription& layer, const ExportedImage& image, bool canvas) {
    const KroRect bounds = layer.bounds.value_or(KroRect{0, 0, 0, 0});
    std::ostringstream style;
    if (!canvas) style << "left:" << bounds.left << "px;top:" << bounds.top << "px;";
    style << "opacity:" << OpacityText(layer) << ";";
    if (layer.blendMode) {
        if (const std::optional<std::string> css = CssBlendMode(*layer.blendMode))
            style << "mix-blend-mode:" << *css << ";";
    }
    if (!layer.visible.value_or(true)) style << "visibility:hidden;";
    return "    <img id=\"layer-" + std::to_string(layer.index) + "\" src=\"" + UrlOf(image.fileName) + "\" style=\"" +
           style.str() + "\" alt=\"\">\n";
}

// The list entry that shows and hides a layer, with what the page cannot show as the document does.
std::string LayerEntry(const LayerDescription& layer, bool exported) {
    std::string notes;
    if (layer.blendMode && !CssBlendMode(*layer.blendMode)) {
        notes += " blend mode " + BlendModeText(*layer.blendMode) + " shown as normal;";
    }
    if (layer.clipping.value_or(false)) notes += " clipped to the layer below in the document, not here;";
    if (!exported) notes += " not exported;";
    std::string entry =
        "    <li><label><input type=\"checkbox\" data-layer=\"layer-" + std::to_string(layer.index) + "\"";
    if (!exported) {
        entry += " disabled";
    } else if (layer.visible.value_or(true)) {
        entry += " checked";
    }
    entry += "> " + std::to_string(layer.index) + " " + Escaped(layer.DisplayName()) + "</label>";
    if (!notes.empty()) entry += " <small>(" + Escaped(notes.substr(1, notes.size() - 2)) + ")</small>";
    return entry + "</li>\n";
}

constexpr const char* kScript = R"(  <script>
    for (const box of document.querySelectorAll('input[data-layer]')) {
      box.addEventListener('change', () => {
        document.getElementById(box.dataset.layer).style.visibility = box.checked ? 'visible' : 'hidden';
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
         << "    section { padding: 12px; }\n    ul { list-style: none; padding: 0; }\n  </style>\n</head>\n<body>\n";
    page << "  <div class=\"stage\" id=\"layers-view\">\n";
    for (const LayerDescription& layer : report.layers) {
        const auto found = record.layers.find(layer.index);
        if (found != record.layers.end() && found->second.outcome.written)
            page << LayerImage(layer, found->second, record.canvas);
    }
    if (composite) {
        page << "    <img id=\"composite-over\" src=\"" << UrlOf(record.composite->fileName)
             << "\" style=\"visibility:hidden\" alt=\"\">\n";
    }
    page << "  </div>\n  <section>\n    <h1>" << title << "</h1>\n    <p>" << width << " x " << height
         << " pixels; the layers above are placed at their bounds in file order, with their opacity, visibility and "
            "blend mode.</p>\n";
    if (composite) {
        page
            << "    <p><label><input type=\"checkbox\" id=\"show-composite\"> show the document's composite image over "
               "the layers</label></p>\n";
    }
    page << "    <ul>\n";
    for (const LayerDescription& layer : report.layers) {
        const auto found = record.layers.find(layer.index);
        page << LayerEntry(layer, found != record.layers.end() && found->second.outcome.written);
    }
    page << "    </ul>\n";
    if (composite) {
        page << "    <h2>Composite</h2>\n    <img src=\"" << UrlOf(record.composite->fileName) << "\" width=\"" << width
             << "\" height=\"" << height << "\" alt=\"the composite image\">\n";
    }
    page << "  </section>\n" << kScript << "</body>\n</html>\n";
    return page.str();
}

}  // namespace psd30
