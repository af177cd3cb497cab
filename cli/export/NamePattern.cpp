#include "cli/export/NamePattern.h"

#include <optional>

#include "cli/export/Utf8.h"

namespace psd30 {
namespace {

// Whether c is in the set that begins just after '[' at pattern[at]; at moves
// past the closing ']'. Nothing when the set is not closed: '[' is then an ordinary character.
std::optional<bool> InSet(std::string_view pattern, std::size_t& at, char32_t c) {
    std::size_t i = at;
    const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated) ++i;
    bool found = false;
    for (bool first = true; i < pattern.size(); first = false) {
        if (pattern[i] == ']' && !first) {
            at = i + 1;
            return found != negated;
        }
        if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
        const char32_t low = NextCodePoint(pattern, i);
        char32_t high = low;
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            ++i;
            if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
            high = NextCodePoint(pattern, i);
        }
        if (low <= c && c <= high) found = true;
    }
    return std::nullopt;
}

}  // namespace

// Walks both texts once, going back only to the character after the last '*'
// (the usual linear-time way for one kind of star).
bool MatchesNamePattern(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::optional<std::size_t> starP, starN;
    while (n < name.size()) {
        bool advanced = false;
        if (p < pattern.size()) {
            if (pattern[p] == '*') {
                starP = ++p;
                starN = n;
                continue;
            }
            std::size_t nextN = n;
            const char32_t c = NextCodePoint(name, nextN);
            std::size_t nextP = p;
            if (pattern[p] == '?') {
                ++nextP;
                advanced = true;
            } else if (pattern[p] == '[') {
                ++nextP;
                if (const std::optional<bool> in = InSet(pattern, nextP, c)) {
                    advanced = *in;
                } else {
                    nextP = p + 1;
                    advanced = c == '[';
                }
            } else {
                if (pattern[p] == '\\' && p + 1 < pattern.size()) ++nextP;
                advanced = NextCodePoint(pattern, nextP) == c;
            }
            if (advanced) {
                p = nextP;
                n = nextN;
                continue;
            }
        }
        if (!starP) return false;
        // The last star takes one more character of the name.
        p = *starP;
        NextCodePoint(name, *starN);
        n = *starN;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace psd30
