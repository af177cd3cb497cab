#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "cli/platform/LegacyText.h"

namespace psd30 {
namespace {

// The character set PSD30_NAME_ENCODING, or else LC_ALL, LC_CTYPE or LANG,
// name (the locale read without changing the process's own); empty when it is
// UTF-8, ASCII or "macroman".
std::string LegacyCharacterSet() {
    if (const char* named = std::getenv("PSD30_NAME_ENCODING")) {
        return std::string_view(named) == "macroman" ? std::string() : std::string(named);
    }
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return {};
    std::string name = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    if (name == "UTF-8" || name == "ANSI_X3.4-1968" || name == "ASCII") return {};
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
