// Eight bytes read as one little-endian word: the bit order of deflate streams,
// which the run-length encoder takes eight bytes at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace psd30 {

inline std::uint64_t LoadLittleEndian64(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i) swapped = swapped << 8 | ((word >> (8 * i)) & 0xFF);
        word = swapped;
    }
    return word;
}

}  // namespace psd30
