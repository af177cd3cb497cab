/*
 * Lays out a DocumentReport as indented text for a terminal. InfoText writes the labelled lines in
 * a fixed order and hands guides and layers to Table, which measures all rows before it pads any
 * of them. The small helpers turn optional values into cell text, with "?" for a value that was
 * not read. GuideDirectionName sits outside the unnamed namespace because the JSON output uses it
 * too.
 */
#include "cli/report/InfoOutput.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "cli/export/PixelTypes.h"
#include "cli/report/RenderWords.h"
#include "cli/report/ResultText.h"

namespace psd30 {
namespace {

std::string YesNo(const std::optional<bool>& value) { return value ? (*value ? "yes" : "no") : "?"; }
std::string Number(const std::optional<std::int32_t>& value) { return value ? std::to_string(*value) : "?"; }
// The order is top, left, bottom, right, matching the "t,l,b,r" column heading, and not x before
// y.
std::string RectText(const std::optional<KroRect>& rect) {
    if (!rect) return "?";
    return std::to_string(rect->top) + "," + std::to_string(rect->left) + "," + std::to_string(rect->bottom) + "," +
           std::to_string(rect->right);
}

// %g drops trailing zeros and keeps six significant digits: 100.0 prints as 100 and 12.5 as 12.5.
std::string PixelsText(double position) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", position);
    return text;
}

// A failed offer gives "none: " and the reason, and a successful but empty one plain "none".
// Candidates 1 and 0 give "1,0", keeping the order of preference.
std::string CandidatesText(const ImageOffer& offer) {
    if (offer.result != kKroOk) return "none: " + ResultWords(offer.result);
    std::string text;
    for (const std::int32_t type : offer.candidates) {
        if (!text.empty()) text += ",";
        text += std::to_string(type);
    }
    return text.empty() ? "none" : text;
}

// "-" means no mask at all. Unread bounds or colour show as "?", but an unread flag takes the
// false wording: absolute, disabled, and no mention of inverted.
std::string MaskText(const LayerDescription& layer) {
    if (!layer.hasMask) return "-";
    std::string text = RectText(layer.maskBounds) + " default " + Number(layer.maskDefaultColor);
    text += layer.maskRelative.value_or(false) ? ", relative" : ", absolute";
    text += layer.maskEnabled.value_or(false) ? ", enabled" : ", disabled";
    if (layer.maskInverted.value_or(false)) text += ", inverted";
    return text;
}

// Characters on screen: UTF-8 continuation bytes take no column.
std::size_t DisplayWidth(const std::string& text) {
    // A continuation byte has 10 as its top two bits. For the two bytes C3 A9, C3 masks to C0 and
    // counts, A9 masks to 80 and does not, so the width is 1.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Columns padded to their widest cell; the last column is left unpadded.
std::string Table(const std::vector<std::vector<std::string>>& rows, const std::string& indent,
                  const std::vector<bool>& rightAligned) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; the widths only grow, so a short row never drops a column
        // that an earlier one added.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line = indent;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Last is judged by the row's own length, so a short row ends without trailing spaces
            // or a separator.
            const bool last = c + 1 == row.size();
            // The subtraction cannot wrap below zero, since the first pass made widths[c] at least
            // as wide as this cell. Width 5 and a cell of 2 give 3 spaces.
            const std::string pad(widths[c] - DisplayWidth(row[c]), ' ');
            const bool right = c < rightAligned.size() && rightAligned[c];
            // Right-aligned cells are padded even in the last column, as their padding comes
            // first. Columns past the end of rightAligned align left.
            line += right ? pad + row[c] : row[c] + (last ? "" : pad);
            if (!last) line += "  ";
        }
        text += line + "\n";
    }
    return text;
}

std::string LayerTable(const DocumentReport& report) {
    std::vector<std::vector<std::string>> rows = {{"#", "name", "bounds t,l,b,r", "channels", "blend", "opacity",
                                                   "clipping", "protected", "visible", "ranges", "types", "mask"}};
    for (const LayerDescription& layer : report.layers) {
        if (layer.result != kKroOk) {
            // Two cells are enough for a failed layer; the reason stands in the name column and
            // counts towards its width.
            rows.push_back({std::to_string(layer.index), "(no properties: " + ResultWords(layer.result) + ")"});
            continue;
        }
        rows.push_back({std::to_string(layer.index), PrintableName(layer.DisplayName()), RectText(layer.bounds),
                        Number(layer.channels), layer.blendMode ? BlendModeText(*layer.blendMode) : "?",
                        Number(layer.opacity), YesNo(layer.clipping), YesNo(layer.transparencyProtected),
                        YesNo(layer.visible), Number(layer.blendRangeCount), CandidatesText(layer.offer),
                        MaskText(layer)});
    }
    // The flags go by column position: true for #, channels, opacity and ranges. A column added to
    // or moved in the heading needs the same change in the layer rows and in this list.
    return Table(rows, "    ", {true, false, false, true, false, true, false, false, false, true, false, false}) +
           "    (ranges: blending ranges; types: the pixel types offered, first preferred: 0 rgb, 1 rgba, 2 indexed,\n"
           "     3 indexed+alpha, 4 cmyk, 6 rgb48, 7 bits1; mask: bounds t,l,b,r and settings)\n";
}

}  // namespace

std::string GuideDirectionName(long direction) {
    if (direction == 0) return "vertical";
    if (direction == 1) return "horizontal";
    return "direction " + std::to_string(direction);
}

std::string InfoText(const DocumentReport& report, const std::string& kind, const std::vector<std::string>& warnings) {
    std::ostringstream out;
    out << report.path << ": " << kind << "\n";
    const std::optional<KroPixelFormat>& format = report.composite.format;
    if (report.header) {
        const DocumentHeader& h = report.header.value();
        out << "  size         " << h.width << " x " << h.height << " pixels\n";
        out << "  colour mode  " << h.colorModeName << ", " << h.depth << " bit"
            << (h.depth == 1 ? "" : "s") << " per channel, " << h.channels << " channel" << (h.channels == 1 ? "" : "s")
            << "\n";
    }
    // Shown only when the composite offer brought a format, whether or not the header was read.
    if (format) out << "  resolution   " << format->xResolution << " pixels per inch\n";
    out << "  composite    pixel types " << (report.composite.result == kKroOk
                                                    ? DescribeCandidates(report.composite.candidates)
                                                    : "none: " + ResultWords(report.composite.result))
        << "\n";
    if (const std::optional<std::string> words = PlaceholderWords(report)) out << "  placeholder  " << *words << "\n";
    out << "  guides       " << report.guides.size() << "\n";
    std::vector<std::vector<std::string>> guideRows;
    for (std::size_t i = 0; i < report.guides.size(); ++i) {
        guideRows.push_back({std::to_string(i), GuideDirectionName(report.guides[i].direction),
                             "at " + PixelsText(report.guides[i].position) + " px"});
    }
    // With no guides, Table receives no rows and returns an empty string, leaving just the count
    // line.
    out << Table(guideRows, "    ", {true, false, false});
    out << "  layers       " << report.layers.size() << "\n";
    // The guard is needed because LayerTable prints its heading and legend even for an empty list.
    if (!report.layers.empty()) out << LayerTable(report);
    for (const std::string& warning : warnings) out << "  warning      " << warning << "\n";
    return out.str();
}

}  // namespace psd30
