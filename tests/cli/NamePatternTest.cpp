// The shell patterns --layers name: takes, over the characters of UTF-8 names.
#include <gtest/gtest.h>

#include "cli/export/NamePattern.h"

namespace {

// Runs one table of pattern, name and expected result through MatchesNamePattern; each row stands
// alone, so a new rule needs only a new row.
TEST(NamePattern, MatchesAsTheShellDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"Sun", "Sun", true},          {"Sun", "sun", false},          {"Sun", "Sunset", false},
        {"Sun*", "Sunset", true},      {"*set", "Sunset", true},       {"*", "", true},
        {"a*b*c", "aXbYbZc", true},    {"a*b*c", "aXbYbZ", false},     {"*a*a", "banana", true},
        {"?", "レ", true},             {"??", "レ", false},            {"レ?ヤー*", "レイヤー 0", true},
        {"[SM]*", "Moon", true},       {"[!SM]*", "Moon", false},      {"[^SM]*", "Ocean", true},
        {"[a-c]x", "bx", true},        {"[a-c]x", "dx", false},        {"[]a]", "]", true},
        {"[a-]", "-", true},           {"[ア-ン]", "レ", true},        {"[", "[", true},
        {"[ab", "[ab", true},          {"\\*", "*", true},             {"\\*", "a", false},
        {"a\\,b", "a,b", true},        {"*\\?", "why?", true},         {"*\\?", "why", false},
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
        EXPECT_EQ(psd30::MatchesNamePattern(c.pattern, c.name), c.matches) << c.pattern << " on " << c.name;
    }
}

}  // namespace
