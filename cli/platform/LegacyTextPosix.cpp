#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "cli/platform/LegacyText.h"

namespace psd30 {
namespace {

bool Unicode(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name == "utf8";
}

// The character set the locale names (LC_ALL, else LC_CTYPE, else LANG:
// "ja_JP.SJIS" names SJIS), read from the names alone, without loading the
// locale or changing the process's own; empty for none.
std::string LocaleCharacterSet() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        const std::string_view locale = value;
        const std::size_t dot = locale.find('.');
        if (dot == std::string_view::npos) return {};
        return std::string(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
    }
    return {};
}

// The character set PSD30_NAME_ENCODING, or else the locale, names; empty when
// it is UTF-8, none or "macroman".
std::string LegacyCharacterSet() {
    const char* named = std::getenv("PSD30_NAME_ENCODING");
    std::string name = named ? std::string(named) : LocaleCharacterSet();
    if (name == "macroman" || Unicode(name)) return {};
    return name;
}

}  // namespace

std::optional<std::string> LegacyTextToUtf8(std::span<const std::uint8_t> bytes) {
    static const std::string characterSet = LegacyCharacterSet();
    if (characterSet.empty()) return std::nullopt;
    const iconv_t converter = iconv_open("UTF-8", characterSet.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::vector<char> in(bytes.begin(), bytes.end());
    std::vector<char> out(bytes.size() * 4 + 4);  // no legacy character takes more than 4 bytes of UTF-8
    char* from = in.data();
    char* to = out.data();
    std::size_t left = in.size();
    std::size_t room = out.size();
    const std::size_t converted = iconv(converter, &from, &left, &to, &room);
    const bool whole = converted != static_cast<std::size_t>(-1) &&
                       iconv(converter, nullptr, nullptr, &to, &room) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    if (!whole || left != 0) return std::nullopt;
    return std::string(out.data(), to);
}

}  // namespace psd30
