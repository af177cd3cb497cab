/*
 * Turns bytes into lowercase hex, high half first: 0xA7 gives index 10, then 7, so "a7".
 */
#include "cli/platform/Sha256.h"

namespace psd30 {

std::string HexOf(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace psd30
