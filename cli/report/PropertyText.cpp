/*
 * Turns the bytes of string properties into UTF-8, picking the decoder by the property's key. A
 * Unicode name goes through ValidUtf8; other strings are tried as ASCII, then in the platform's
 * legacy encoding, and last as Mac Roman.
 */
#include "cli/report/PropertyText.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "cli/export/Utf8.h"
#include "cli/platform/LegacyText.h"
#include "cli/report/MacRoman.h"

namespace psd30 {

// Only the key is lowered before comparing, so kSuffix must stay in lower case; a key ending in
// "UnicodeName" matches.
bool IsUnicodeNameKey(std::string_view key) {
    constexpr std::string_view kSuffix = "unicodename";
    if (key.size() < kSuffix.size()) return false;
    const std::string_view tail = key.substr(key.size() - kSuffix.size());
    return std::equal(tail.begin(), tail.end(), kSuffix.begin(), kSuffix.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::string LegacyStringToUtf8(std::span<const std::uint8_t> bytes) {
    // ASCII reads the same in every legacy encoding the tool meets.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; })) {
        return std::string(bytes.begin(), bytes.end());
    }
    // Mac Roman has to come last: it maps every byte, so nothing after it would be reached.
    if (std::optional<std::string> text = LegacyTextToUtf8(bytes)) return *text;
    return MacRomanToUtf8(bytes);
}

std::string PropertyStringToUtf8(const hostkit::PropertyEntry& entry) {
    if (IsUnicodeNameKey(entry.name)) {
        return ValidUtf8(std::string_view(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size()));
    }
    return LegacyStringToUtf8(entry.bytes);
}

}  // namespace psd30
