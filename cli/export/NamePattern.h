// Shell-style patterns for layer names, by fnmatch's rules over characters
// (not bytes) of UTF-8 names: * any run, ? any one character, [abc], [a-z]
// and [!a] (or [^a]) one of a set, \ takes the next character as it is.
#pragma once

#include <string_view>

namespace psd30 {

bool MatchesNamePattern(std::string_view pattern, std::string_view name);

}  // namespace psd30
