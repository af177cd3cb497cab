#include "cli/export/FileNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <set>
#include <string_view>

namespace psd30 {
namespace {

constexpr std::size_t kLongestStem = 80;

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Device names Windows keeps whatever the extension.
bool ReservedOnWindows(const std::string& stem) {
    static constexpr std::array<std::string_view, 6> kNames = {"con", "prn", "aux", "nul", "com", "lpt"};
    const std::string lower = Lowercase(stem);
    for (const std::string_view name : kNames) {
        if (lower == name) return true;
        if ((name == "com" || name == "lpt") && lower.size() == 4 && lower.starts_with(name) &&
            std::isdigit(static_cast<unsigned char>(lower[3]))) {
            return true;
        }
    }
    return false;
}

bool Safe(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'; }

}  // namespace

std::string CompositeFileName(ImageFormat format) { return std::string("composite") + ImageFormatExtension(format); }

std::string LayerFileName(std::int32_t index, ImageFormat format) {
    char name[32];
    std::snprintf(name, sizeof name, "layer-%03d%s", static_cast<int>(index), ImageFormatExtension(format));
    return name;
}

std::string SafeStem(const std::string& name) {
    std::string stem;
    for (const char c : name) {
        const bool ascii = static_cast<unsigned char>(c) < 0x80;
        const char kept = ascii && Safe(c) ? c : '_';
        if (kept == '_' && !stem.empty() && stem.back() == '_') continue;  // one mark for a run of dropped characters
        if (!ascii && (static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // the rest of a UTF-8 sequence
        stem += kept;
    }
    const std::size_t first = stem.find_first_not_of("._");
    if (first == std::string::npos) return {};
    stem.erase(0, first);
    while (!stem.empty() && (stem.back() == '.' || stem.back() == '_')) stem.pop_back();
    if (stem.size() > kLongestStem) stem.resize(kLongestStem);
    if (ReservedOnWindows(stem)) stem = "_" + stem;
    return stem;
}

std::map<std::int32_t, std::string> LayerFileNames(const std::vector<NamedLayer>& layers, ImageFormat format,
                                                   bool useLayerNames) {
    std::map<std::int32_t, std::string> names;
    const std::string extension = ImageFormatExtension(format);
    std::set<std::string> taken = {Lowercase(CompositeFileName(format)), "layers.json", "index.html"};
    for (const NamedLayer& layer : layers) {
        if (!useLayerNames) {
            names[layer.index] = LayerFileName(layer.index, format);
            continue;
        }
        std::string stem = SafeStem(layer.name);
        if (stem.empty()) stem = "layer-" + std::to_string(layer.index);
        std::string name = stem + extension;
        for (int copy = 2; taken.contains(Lowercase(name)); ++copy)
            name = stem + "-" + std::to_string(copy) + extension;
        taken.insert(Lowercase(name));
        names[layer.index] = name;
    }
    return names;
}

}  // namespace psd30
