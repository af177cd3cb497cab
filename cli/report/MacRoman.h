// Layer names are Mac Roman bytes; the tool shows them as UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace psd30 {

// Every byte maps to one character: 0x00-0x7F as ASCII, 0x80-0xFF by the Mac
// Roman table. Control characters are kept (the caller escapes them for display).
std::string MacRomanToUtf8(std::span<const std::uint8_t> bytes);

}  // namespace psd30
