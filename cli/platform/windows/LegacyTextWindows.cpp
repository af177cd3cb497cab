/*
 * Decodes legacy text in two steps, from the code page to UTF-16 and from there to UTF-8. Each
 * conversion runs twice, first to learn the length and then to fill a string of that size.
 */
#include <windows.h>

#include <cstdlib>
#include <string>

#include "cli/platform/LegacyText.h"

namespace psd30 {

namespace {

// The code page PSD30_NAME_ENCODING names, or else the ANSI one; 0 for none.
UINT LegacyCodePage() {
    // atoi gives 932 for "932" and 0 for text without a leading number, so "macroman" selects no
    // code page.
    if (const char* named = std::getenv("PSD30_NAME_ENCODING")) return static_cast<UINT>(std::atoi(named));
    const UINT codePage = GetACP();
    return codePage == CP_UTF8 ? 0 : codePage;
}

}  // namespace

std::optional<std::string> LegacyTextToUtf8(std::span<const std::uint8_t> bytes) {
    // The conversion treats a length of zero as an error, so empty input is answered first.
    if (bytes.empty()) return std::string();
    static const UINT codePage = LegacyCodePage();
    if (codePage == 0) return std::nullopt;
    const char* in = reinterpret_cast<const char*>(bytes.data());
    const int inLength = static_cast<int>(bytes.size());
    // MB_ERR_INVALID_CHARS makes invalid bytes fail here instead of turning into replacement
    // characters.
    const int wide = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in, inLength, nullptr, 0);
    if (wide <= 0) return std::nullopt;
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in, inLength, text.data(), wide);
    const int narrow = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (narrow <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(narrow), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, out.data(), narrow, nullptr, nullptr);
    return out;
}

}  // namespace psd30
