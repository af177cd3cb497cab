// The chunk layer of a PNG file: signature, and chunks of length, type, data
// and CRC-32, written to a stream.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <vector>

namespace psd30 {

class PngChunkWriter {
public:
    explicit PngChunkWriter(std::FILE* stream) : stream_(stream) {}

    bool Signature();
    // One chunk whose data is the parts joined (at most 2^31 − 1 bytes).
    bool Chunk(const char (&type)[5], std::initializer_list<std::span<const std::uint8_t>> parts);
    std::uint64_t bytesWritten() const { return written_; }

private:
    bool Put(std::span<const std::uint8_t> bytes);

    std::FILE* stream_;
    std::uint64_t written_ = 0;
};

// Big-endian fields for chunk data.
void AppendUInt32(std::vector<std::uint8_t>& out, std::uint32_t value);

// The two-byte zlib stream header for deflate data of that PNG level.
std::array<std::uint8_t, 2> ZlibHeader(int pngLevel);

}  // namespace psd30
