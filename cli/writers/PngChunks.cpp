/*
 * Writes the signature and chunks of a PNG file to a stream, and builds the zlib header that goes
 * before deflate data. Chunk frames its parts with length, type and CRC, all through Put, which
 * keeps the count that bytesWritten reports. The caller sets the order: Signature first, then the
 * chunks.
 */
#include "cli/writers/PngChunks.h"

#include <array>
#include <cstring>

#include "cli/writers/Checksums.h"

namespace psd30 {

void AppendUInt32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::array<std::uint8_t, 2> ZlibHeader(int pngLevel) {
    // Method 8 with a 32 KiB window, and the level class (informative only).
    constexpr std::uint8_t kMethodAndWindow = 0x78;
    const unsigned levelClass = pngLevel <= 1 ? 0 : pngLevel <= 5 ? 1 : pngLevel == 6 ? 2 : 3;
    unsigned flags = levelClass << 6;
    // At level 6 flags start at 0x80; 0x7880 leaves 3 modulo 31, so 28 is added and the pair is
    // 0x78, 0x9C.
    flags += (31 - (kMethodAndWindow * 256u + flags) % 31) % 31;  // the check bits make the pair a multiple of 31
    return {kMethodAndWindow, static_cast<std::uint8_t>(flags)};
}

bool PngChunkWriter::Put(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) return false;
    written_ += bytes.size();
    return true;
}

bool PngChunkWriter::Signature() {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return Put(kSignature);
}

bool PngChunkWriter::Chunk(const char (&type)[5], std::initializer_list<std::span<const std::uint8_t>> parts) {
    std::uint64_t length = 0;
    for (const std::span<const std::uint8_t> part : parts) length += part.size();
    // Checked before anything is written, so an oversized chunk leaves the stream untouched.
    if (length > 0x7FFFFFFFu) return false;
    std::vector<std::uint8_t> head;
    AppendUInt32(head, static_cast<std::uint32_t>(length));
    head.insert(head.end(), type, type + 4);
    // The CRC covers the type and the data but not the length field, hence the 4 skipped bytes.
    std::uint32_t crc = Crc32(0, std::span(head).subspan(4));
    for (const std::span<const std::uint8_t> part : parts) {
        // An empty part may have no address, which zlib would read as "start again".
        if (!part.empty()) crc = Crc32(crc, part);
    }
    std::vector<std::uint8_t> tail;
    AppendUInt32(tail, crc);
    if (!Put(head)) return false;
    for (const std::span<const std::uint8_t> part : parts) {
        if (!Put(part)) return false;
    }
    return Put(tail);
}

}  // namespace psd30
