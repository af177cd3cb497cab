#include "cli/report/BlendFilters.h"

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include "cli/report/DocumentReport.h"

namespace psd30 {
namespace {

// Each mode's steps read "cb", the colour below, and "cs", the layer's
// colour (both unpremultiplied and opaque), and leave the mode's colour in "b".
// Every intermediate is kept opaque: a filter clamps colours to their alpha.

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string Arithmetic(const std::string& in, const std::string& in2, double k1, double k2, double k3, double k4,
                       const std::string& result) {
    return "<feComposite in=\"" + in + "\" in2=\"" + in2 + "\" operator=\"arithmetic\" k1=\"" + Number(k1) +
           "\" k2=\"" + Number(k2) + "\" k3=\"" + Number(k3) + "\" k4=\"" + Number(k4) + "\" result=\"" + result +
           "\"/>";
}

// feBlend of a CSS mode: in over in2.
std::string Blend(const std::string& mode, const std::string& in, const std::string& in2, const std::string& result) {
    return "<feBlend mode=\"" + mode + "\" in=\"" + in + "\" in2=\"" + in2 + "\" result=\"" + result + "\"/>";
}

// slope × colour + intercept on the colour channels.
std::string Linear(const std::string& in, double slope, double intercept, const std::string& result) {
    std::string functions;
    for (const char* channel : {"R", "G", "B"}) {
        functions += std::string("<feFunc") + channel + " type=\"linear\" slope=\"" + Number(slope) +
                     "\" intercept=\"" + Number(intercept) + "\"/>";
    }
    return "<feComponentTransfer in=\"" + in + "\" result=\"" + result + "\">" + functions + "</feComponentTransfer>";
}

std::string Inverted(const std::string& in, const std::string& result) { return Linear(in, -1, 1, result); }

std::string Matrix(const std::string& in, const std::string& values, const std::string& result) {
    return "<feColorMatrix in=\"" + in + "\" type=\"matrix\" values=\"" + values + "\" result=\"" + result + "\"/>";
}

// The colour, unpremultiplied, with its alpha made 1.
std::string Opaque(const std::string& in, const std::string& result) {
    return Matrix(in, "1 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 0 1", result);
}

// Darker or lighter colour: whichever of the two has the smaller (larger)
// sum of its channels, chosen by a mask of 0 or 1.
std::string ColourChoice(bool darker) {
    const std::string weights = "0.3 0.59 0.11";
    const std::string sums =
        Matrix("cs", weights + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1", "ls") +
        Matrix("cb", "0 0 0 0 0 " + weights + " 0 0 0 0 0 0 0 0 0 0 0 1", "lb") +
        Arithmetic("ls", "lb", 0, 1, 1, 0, "sums");
    const std::string row = darker ? "-255 255 0 0 0 " : "255 -255 0 0 0 ";
    return sums + Matrix("sums", row + row + row + "0 0 0 0 1", "m") + Arithmetic("m", "cs", 1, 0, 0, 0, "x") +
           Inverted("m", "nm") + Arithmetic("nm", "cb", 1, 0, 0, 0, "y") + Arithmetic("x", "y", 0, 1, 1, 0, "b");
}

std::string Doubled() { return Linear("cs", 2, 0, "two") + Linear("cs", 2, -1, "twoLess"); }

std::optional<std::string> ModeSteps(const std::string& key) {
    static const std::map<std::string, std::function<std::string()>> kSteps = {
        {"lddg", [] { return Arithmetic("cb", "cs", 0, 1, 1, 0, "b"); }},
        {"lbrn", [] { return Arithmetic("cb", "cs", 0, 1, 1, -1, "b"); }},
        {"fsub", [] { return Inverted("cs", "ncs") + Arithmetic("cb", "ncs", 0, 1, 1, -1, "b"); }},
        {"lLit", [] { return Arithmetic("cb", "cs", 0, 1, 2, -1, "b"); }},
        {"fdiv", [] { return Inverted("cs", "ncs") + Blend("color-dodge", "ncs", "cb", "b"); }},
        {"pLit", [] { return Doubled() + Blend("lighten", "twoLess", "cb", "l") + Blend("darken", "two", "l", "b"); }},
        // Burn by 2cs below the middle, dodge by 2cs - 1 above it: burn + dodge - cb,
        // as each is cb on the other side.
        {"vLit",
         [] {
             return Doubled() + Blend("color-burn", "two", "cb", "burn") +
                    Blend("color-dodge", "twoLess", "cb", "dodge") + Inverted("dodge", "nd") +
                    Arithmetic("nd", "cb", 0, 1, 1, 0, "t") + Inverted("t", "u") +
                    Arithmetic("burn", "u", 0, 1, 1, 0, "b");
         }},
        // 1 where cb + cs passes 1 (255 in 8 bits), else 0.
        {"hMix", [] { return Arithmetic("cb", "cs", 0, 1, 1, -1, "z") + Linear("z", 255, 0, "b"); }},
        {"dkCl", [] { return ColourChoice(true); }},
        {"lgCl", [] { return ColourChoice(false); }},
    };
    const auto found = kSteps.find(key);
    if (found == kSteps.end()) return std::nullopt;
    return found->second();
}

}  // namespace

bool HasBlendFilter(std::int32_t key) { return ModeSteps(BlendModeText(key)).has_value(); }

std::optional<std::string> BlendFilter(std::int32_t key, const std::string& id, const BlendFilterImage& image) {
    const std::optional<std::string> steps = ModeSteps(BlendModeText(key));
    if (!steps) return std::nullopt;
    std::ostringstream filter;
    filter << "<filter id=\"" << id << "\" x=\"0\" y=\"0\" width=\"" << image.width << "\" height=\"" << image.height
           << "\" filterUnits=\"userSpaceOnUse\" color-interpolation-filters=\"sRGB\">"
           << "<feImage href=\"" << image.url << "\" x=\"0\" y=\"0\" width=\"" << image.width << "\" height=\""
           << image.height << "\" preserveAspectRatio=\"none\" result=\"image\"/>"
           << "<feComponentTransfer in=\"image\" result=\"s\"><feFuncA type=\"linear\" slope=\""
           << Number(image.opacity) << "\"/></feComponentTransfer>";
    if (image.clip) {
        const BlendFilterClip& clip = *image.clip;
        filter << "<feImage href=\"" << clip.url << "\" x=\"" << clip.left << "\" y=\"" << clip.top << "\" width=\""
               << clip.width << "\" height=\"" << clip.height << "\" preserveAspectRatio=\"none\" result=\"base\"/>"
               << "<feComposite in=\"s\" in2=\"base\" operator=\"in\" result=\"s\"/>";
    }
    filter << Opaque("image", "cs") << Opaque("SourceGraphic", "cb")
           << *steps
           // Where there is nothing below, the layer's own colour: b times the alpha below over cs;
           // then that, with the layer's alpha, over what is below.
           << "<feComposite in=\"b\" in2=\"SourceGraphic\" operator=\"in\" result=\"bb\"/>"
           << "<feComposite in=\"bb\" in2=\"cs\" operator=\"over\" result=\"mix\"/>"
           << "<feComposite in=\"mix\" in2=\"s\" operator=\"in\" result=\"top\"/>"
           << "<feComposite in=\"top\" in2=\"SourceGraphic\" operator=\"over\"/></filter>";
    return filter.str();
}

}  // namespace psd30
