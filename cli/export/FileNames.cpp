#include "cli/export/FileNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <set>
#include <string_view>

#include "cli/export/Utf8.h"

namespace psd30 {
namespace {

constexpr std::size_t kLongestStem = 80;

// ASCII letters, and the Latin-1, Greek and Cyrillic capitals, in lower case:
// the letters whose case the case-insensitive file systems fold.
char32_t FoldCase(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) ||
        (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

// The key under which a case-insensitive file system finds the name.
std::string Lowercase(const std::string& text) {
    std::string folded;
    for (std::size_t at = 0; at < text.size();) AppendUtf8(folded, FoldCase(NextCodePoint(text, at)));
    return folded;
}

// Device names Windows keeps whatever the extension: CON, CON.txt.
bool ReservedOnWindows(const std::string& stem) {
    static constexpr std::array<std::string_view, 6> kNames = {"con", "prn", "aux", "nul", "com", "lpt"};
    const std::string lower = Lowercase(stem.substr(0, stem.find('.')));
    for (const std::string_view name : kNames) {
        if (lower == name) return true;
        if ((name == "com" || name == "lpt") && lower.size() == 4 && lower.starts_with(name) &&
            std::isdigit(static_cast<unsigned char>(lower[3]))) {
            return true;
        }
    }
    return false;
}

// Characters no file name keeps: path separators and the marks Windows
// forbids, control characters, bytes that are not UTF-8, and the invisible
// ones that reorder or hide text.
bool Unwanted(char32_t c) {
    constexpr std::u32string_view kForbidden = U"/\\:*?\"<>|";
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || kForbidden.find(c) != std::u32string_view::npos ||
           c == kReplacementCharacter || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

// Spaces of any script separate words: they become the mark that joins them.
bool Space(char32_t c) {
    return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The longest prefix of at most `bytes` bytes that ends between characters.
void Shorten(std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

}  // namespace

std::string CompositeFileName(ImageFormat format) { return std::string("composite") + ImageFormatExtension(format); }

std::string LayerFileName(std::int32_t index, ImageFormat format) {
    char name[32];
    std::snprintf(name, sizeof name, "layer-%03d%s", static_cast<int>(index), ImageFormatExtension(format));
    return name;
}

std::filesystem::path FileNamePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string SafeStem(const std::string& name) {
    std::string stem;
    for (std::size_t at = 0; at < name.size();) {
        const char32_t c = NextCodePoint(name, at);
        if (Unwanted(c) || Space(c)) {
            if (!stem.empty() && stem.back() != '_') stem += '_';  // one mark for a run of dropped characters
            continue;
        }
        AppendUtf8(stem, c);
    }
    // No hidden file, nor the trailing dots Windows drops.
    const std::size_t first = stem.find_first_not_of("._");
    if (first == std::string::npos) return {};
    stem.erase(0, first);
    Shorten(stem, kLongestStem);
    while (!stem.empty() && (stem.back() == '.' || stem.back() == '_')) stem.pop_back();
    if (ReservedOnWindows(stem)) return {};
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
        if (stem.empty()) {
            const std::string fallback = LayerFileName(layer.index, format);
            stem = fallback.substr(0, fallback.size() - extension.size());
        }
        std::string name = stem + extension;
        for (int copy = 2; taken.contains(Lowercase(name)); ++copy)
            name = stem + "-" + std::to_string(copy) + extension;
        taken.insert(Lowercase(name));
        names[layer.index] = name;
    }
    return names;
}

}  // namespace psd30
