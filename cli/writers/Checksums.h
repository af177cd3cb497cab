// The checksums of a PNG file: Adler-32 of the zlib stream (of its bands, and
// of two bands joined) and CRC-32 of each chunk: libdeflate's, several times
// faster than zlib's (zlib joins two Adler-32s).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace psd30 {

// Both start from their initial value: 1 for Adler-32, 0 for CRC-32.
std::uint32_t Adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes);
std::uint32_t CombineAdler32(std::uint32_t first, std::uint32_t second, std::size_t secondBytes);
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace psd30
