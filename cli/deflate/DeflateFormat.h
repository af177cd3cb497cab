// The fixed tables of the deflate format that the run-length encoder uses: the
// base and extra bits of the 29 length codes, the order in which a dynamic
// block sends its code-length code, the longest code, and the bit reversal of
// Huffman codes (deflate sends them most significant bit first within a
// least-significant-first stream).
#pragma once

#include <array>
#include <cstdint>

namespace psd30::deflate {

inline constexpr unsigned kMaxCodeBits = 15;
inline constexpr unsigned kCodeLengthCodes = 19;

inline constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,   10,  11,  13,
                                                              15, 17, 19, 23, 27, 31, 35,  43,  51,  59,
                                                              67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, 29> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::array<std::uint8_t, kCodeLengthCodes> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

// The `length` low bits of code in reverse order (length 1 to 32).
inline std::uint32_t ReverseBits(std::uint32_t code, unsigned length) {
    std::uint32_t v = code;
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    v = (v >> 16) | (v << 16);
    return v >> (32 - length);
}

}  // namespace psd30::deflate
