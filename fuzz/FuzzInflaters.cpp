// Fuzz target: the ZIP row inflater through zlib and through ISA-L on the
// same input, which must agree row for row: the same result for every row
// asked, the same bytes in every row handed out. Neither may leave a work
// block behind. The one difference allowed: ISA-L builds Huffman codes that
// zlib refuses as incomplete (an "invalid ... set"), and decodes with them
// until it meets a code that is not there; there it may hand out rows zlib
// does not, which must begin with the rows zlib does hand out.
//
// Input: the 6-byte header of fuzz_rows (so its seeds serve here too), then
// the channel's bytes.
//   byte 0     depth (bits 0-1: 1, 8, 16, 16; 32 for 16 when bit 7 is set),
//              predicted (bit 6)
//   bytes 1-2  row width in pixels (big-endian, below 4096)
//   byte 5     rows to read (below 64)
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "hostkit/Handles.h"
#include "pixels/ZipRows.h"
#include "tests/support/SpanByteSource.h"

namespace {

constexpr std::size_t kHeaderBytes = 6;

ZipChannelShape ParseShape(const std::uint8_t* data) {
    static constexpr std::int32_t kDepths[] = {1, 8, 16, 16};
    ZipChannelShape shape;
    shape.depth = kDepths[data[0] & 3];
    if (shape.depth == 16 && (data[0] & 0x80) != 0) shape.depth = 32;
    shape.predicted = (data[0] & 0x40) != 0;
    shape.width = ((data[1] << 8) | data[2]) & 0x0FFF;
    shape.rows = data[5] & 0x3F;
    return shape;
}

struct Rows {
    std::vector<ZipResult> results;
    std::vector<std::uint8_t> bytes;
};

Rows Inflate(InflaterBackend backend, const ZipChannelShape& shape, std::span<const std::uint8_t> channel) {
    Rows out;
    hostkit::Handles handles;
    {
        psdtest::SpanByteSource source(channel);
        ZipRowInflater inflater(source, channel.size(), shape, ZipWork{&handles, backend});
        std::vector<std::uint8_t> row(inflater.RowBytes());  // exactly sized: the sanitizer sees any overrun
        for (std::int64_t r = 0; r <= shape.rows; ++r) {  // one row more than there are
            out.results.push_back(inflater.ReadRow(row.data()));
            if (out.results.back() == ZipResult::Ok) out.bytes.insert(out.bytes.end(), row.begin(), row.end());
        }
    }
    if (handles.LiveHandles() != 0) std::abort();
    return out;
}

// Whether zlib's own inflate of the whole channel stops at a Huffman code
// set it refuses.
bool ZlibRefusesACodeSet(std::span<const std::uint8_t> channel) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    std::vector<std::uint8_t> out(64 * 1024);
    z.next_in = const_cast<std::uint8_t*>(channel.data());
    z.avail_in = static_cast<uInt>(channel.size());
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_BUF_ERROR) break;
    }
    const bool refused = result == Z_DATA_ERROR && z.msg != nullptr &&
                         (std::strcmp(z.msg, "invalid literal/lengths set") == 0 ||
                          std::strcmp(z.msg, "invalid distances set") == 0 ||
                          std::strcmp(z.msg, "invalid code lengths set") == 0);
    inflateEnd(&z);
    return refused;
}

bool StartsWith(const std::vector<std::uint8_t>& whole, const std::vector<std::uint8_t>& start) {
    return whole.size() >= start.size() && std::equal(start.begin(), start.end(), whole.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderBytes || !HasInflaterBackend(InflaterBackend::Isal)) return 0;
    const ZipChannelShape shape = ParseShape(data);
    const std::span<const std::uint8_t> channel(data + kHeaderBytes, size - kHeaderBytes);
    const Rows zlib = Inflate(InflaterBackend::Zlib, shape, channel);
    const Rows isal = Inflate(InflaterBackend::Isal, shape, channel);
    if (zlib.results == isal.results && zlib.bytes == isal.bytes) return 0;
    if (!ZlibRefusesACodeSet(channel) || !StartsWith(isal.bytes, zlib.bytes)) std::abort();
    return 0;
}
