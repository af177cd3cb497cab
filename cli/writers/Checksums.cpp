/*
 * Checksums that can run over data in pieces: each call takes the previous result as its start.
 */
#include "cli/writers/Checksums.h"

#include <libdeflate.h>
#include <zlib.h>

namespace psd30 {

std::uint32_t Adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
    return libdeflate_adler32(adler, bytes.data(), bytes.size());
}

// secondBytes is the length of the data second covers, needed to carry first's sums past it.
std::uint32_t CombineAdler32(std::uint32_t first, std::uint32_t second, std::size_t secondBytes) {
    return static_cast<std::uint32_t>(adler32_combine(first, second, static_cast<z_off_t>(secondBytes)));
}

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

}  // namespace psd30
