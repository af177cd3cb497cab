// Text in the platform's legacy (pre-Unicode) encoding: the ANSI code page on
// Windows, the locale's character set elsewhere. Documents keep their Pascal
// layer names in the encoding of the machine that wrote them.
// PSD30_NAME_ENCODING names another: a character set the system converts from
// (SHIFT_JIS; on Windows a code page number, 932), or "macroman" for none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace psd30 {

// The bytes decoded to UTF-8; nothing when the platform has no legacy encoding
// (its text is UTF-8 or plain ASCII) or the bytes are not valid in it.
std::optional<std::string> LegacyTextToUtf8(std::span<const std::uint8_t> bytes);

}  // namespace psd30
