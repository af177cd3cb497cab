#include "cli/writers/Checksums.h"

#include <zlib.h>

#include <algorithm>

#if PS30_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace psd30 {
namespace {

// zlib takes lengths as unsigned int: long runs go in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

template <typename Step>
std::uint32_t InPieces(std::uint32_t value, std::span<const std::uint8_t> bytes, Step step) {
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kPiece);
        value = step(value, bytes.data(), n);
        bytes = bytes.subspan(n);
    }
    return value;
}

}  // namespace

std::uint32_t Adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
    return InPieces(adler, bytes, [](std::uint32_t value, const std::uint8_t* data, std::size_t n) {
#if PS30_HAVE_LIBDEFLATE
        return libdeflate_adler32(value, data, n);
#else
        return static_cast<std::uint32_t>(adler32(value, data, static_cast<uInt>(n)));
#endif
    });
}

std::uint32_t CombineAdler32(std::uint32_t first, std::uint32_t second, std::size_t secondBytes) {
    return static_cast<std::uint32_t>(adler32_combine(first, second, static_cast<z_off_t>(secondBytes)));
}

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    return InPieces(crc, bytes, [](std::uint32_t value, const std::uint8_t* data, std::size_t n) {
#if PS30_HAVE_LIBDEFLATE
        return libdeflate_crc32(value, data, n);
#else
        return static_cast<std::uint32_t>(crc32(value, data, static_cast<uInt>(n)));
#endif
    });
}

}  // namespace psd30
