/*
 * Parses the lookup text in one forward pass. CubeLines hands out trimmed, meaningful lines;
 * ParseCubeLookup gives them to ReadKeyword while they start with a capital letter, then reads
 * each later line as one table point through ReadNumbers. Everything is gathered in a local
 * adjustment that is moved to the caller only after the last check, so a failure part way leaves
 * the caller's value freshly reset.
 */
#include "document/CubeLookupParse.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <utility>

namespace {

// Walks the text without copying it: each line is a view into the caller's bytes, which must
// outlive it.
class CubeLines {
public:
    explicit CubeLines(std::span<const std::uint8_t> text)
        : text_(reinterpret_cast<const char*>(text.data()), text.size()) {}

    // The next line that is neither blank nor a comment, without its ending
    // and surrounding blanks; false past the last.
    bool Next(std::string_view& line) {
        while (at_ < text_.size()) {
            std::size_t end = at_;
            while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
            line = Trimmed(text_.substr(at_, end - at_));
            // Steps over one ending character only, so CR LF yields an extra empty line, which the
            // blank test drops. After an unended last line this lies one past the size, which the
            // loop condition still handles.
            at_ = end + 1;
            if (!line.empty() && line.front() != '#') return true;
        }
        return false;
    }

    static std::string_view Trimmed(std::string_view s) {
        while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
        while (!s.empty() && (IsBlank(s.back()) || s.back() == '\0')) s.remove_suffix(1);
        return s;
    }
    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// `count` finite numbers separated by blanks, and nothing after them.
bool ReadNumbers(std::string_view s, float* values, int count) {
    for (int i = 0; i < count; ++i) {
        s = CubeLines::Trimmed(s);
        double v = 0;
        const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
        // from_chars also accepts "inf" and "nan", hence the finite test; the magnitude limit
        // keeps the narrowing to float in range.
        if (error != std::errc() || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
        values[i] = static_cast<float>(v);
        s.remove_prefix(static_cast<std::size_t>(end - s.data()));
        // A blank must follow each number but the last: "1.5.2 3" stops after 1.5 and is refused
        // at the second dot.
        if (i + 1 < count && (s.empty() || !CubeLines::IsBlank(s.front()))) return false;
    }
    return CubeLines::Trimmed(s).empty();
}

bool StartsWithWord(std::string_view line, std::string_view word, std::string_view& rest) {
    if (line.substr(0, word.size()) != word) return false;
    rest = line.substr(word.size());
    return rest.empty() || CubeLines::IsBlank(rest.front());
}

// A keyword line read into `lookup`; false for a keyword it may not hold (a
// 1D table, a size out of range) or a value that does not read.
bool ReadKeyword(std::string_view line, ColourLookupAdjustment& lookup) {
    std::string_view rest;
    if (StartsWithWord(line, "TITLE", rest)) return true;
    if (StartsWithWord(line, "LUT_3D_SIZE", rest)) {
        float size = 0;
        if (lookup.size != 0 || !ReadNumbers(rest, &size, 1)) return false;
        // Tested while still a float, so 2.5 is refused rather than cut to 2 by the cast.
        if (size != std::floor(size) || size < 2 || size > kMostLookupPoints) return false;
        lookup.size = static_cast<int>(size);
        return true;
    }
    if (StartsWithWord(line, "DOMAIN_MIN", rest)) return ReadNumbers(rest, lookup.domainLow, 3);
    if (StartsWithWord(line, "DOMAIN_MAX", rest)) return ReadNumbers(rest, lookup.domainHigh, 3);
    if (StartsWithWord(line, "LUT_3D_INPUT_RANGE", rest)) {
        float range[2] = {0, 1};
        if (!ReadNumbers(rest, range, 2)) return false;
        // One range serves all three channels. It writes the same fields as the DOMAIN lines, so
        // whichever comes last wins.
        for (int c = 0; c < 3; ++c) lookup.domainLow[c] = range[0], lookup.domainHigh[c] = range[1];
        return true;
    }
    return false;
}

// The line must not be empty, which CubeLines::Next ensures.
bool IsKeyword(std::string_view line) { return line.front() >= 'A' && line.front() <= 'Z'; }

}  // namespace

bool ParseCubeLookup(std::span<const std::uint8_t> text, ColourLookupAdjustment& lookup) {
    lookup = ColourLookupAdjustment{};
    ColourLookupAdjustment read;
    CubeLines lines(text);
    std::string_view line;
    bool more = lines.Next(line);
    for (; more && IsKeyword(line); more = lines.Next(line)) {
        if (!ReadKeyword(line, read)) return false;
    }
    if (read.size == 0) return false;
    for (int c = 0; c < 3; ++c) {
        if (!(read.domainHigh[c] > read.domainLow[c])) return false;
    }
    // The cast comes first so that the whole product is computed as size_t; a size of 33 gives
    // 35937 points and 107901 floats.
    const std::size_t points = static_cast<std::size_t>(read.size) * read.size * read.size;
    read.table.resize(points * 3);
    // The line that ended the keyword loop is already the first point, so fetching happens after
    // each point. After the last one, `more` therefore tells whether a surplus line exists.
    for (std::size_t i = 0; i < points; ++i, more = lines.Next(line)) {
        if (!more || !ReadNumbers(line, &read.table[3 * i], 3)) return false;
    }
    if (more) return false;  // more points than the size holds
    lookup = std::move(read);
    return true;
}
