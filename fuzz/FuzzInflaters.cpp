// Fuzz target: the ZIP row inflater through zlib and through ISA-L on the
// same input, which must agree row for row: the same result for every row
// asked, the same bytes in every row handed out. Neither may leave a work
// block behind. The one difference allowed: ISA-L builds Huffman codes that
// zlib refuses as incomplete (an "invalid ... set"), and decodes with them
// until it meets a code that is not there; there it may hand out rows zlib
// does not, which must begin with the rows zlib does hand out.
//
// The same channel is also read as a composite of 1-4 channels (the rows
// split between them) through one resumed reader per channel, which must
// give each channel's part of the front-to-back read exactly.
//
// Input: the 6-byte header of fuzz_rows (so its seeds serve here too), then
// the channel's bytes.
//   byte 0     depth (bits 0-1: 1, 8, 16, 16; 32 for 16 when bit 7 is set),
//              predicted (bit 6)
//   bytes 1-2  row width in pixels (big-endian, below 4096)
//   byte 3     channels of the composite, less one (bits 0-1)
//   byte 5     rows to read (below 64)
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "document/DocumentStream.h"
#include "hostkit/Accounting.h"
#include "hostkit/Handles.h"
#include "hostkit/Stream.h"
#include "pixels/ZipChannelStreams.h"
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

// Every channel's rows through its own resumed reader, in turns of a few rows.
std::vector<Rows> InflateChannels(InflaterBackend backend, const ZipChannelShape& whole, std::int32_t channels,
                                  std::span<const std::uint8_t> bytes) {
    const std::int64_t rowsPerChannel = whole.rows / channels;
    std::vector<Rows> out(static_cast<std::size_t>(channels));
    hostkit::Handles handles;
    hostkit::Stream* stream = hostkit::Stream::Create(hostkit::Accounting::Make(), hostkit::MemoryBacking(bytes, nullptr));
    if (stream->Open(0, 1) == kKroOk) {
        DocumentStream document = DocumentStream::Borrowing(stream);
        StreamedChannel shared;
        shared.stream = &document;
        shared.length = bytes.size();
        shared.width = whole.width;
        shared.depth = static_cast<std::int16_t>(whole.depth);
        shared.rows = rowsPerChannel * channels;
        shared.handles = &handles;
        std::vector<std::unique_ptr<StreamedRows>> readers(static_cast<std::size_t>(channels));
        if (OpenZipChannelStreams(shared, whole.predicted, channels, rowsPerChannel, readers.data(), backend) != kKroOk)
            std::abort();  // only memory may fail, and none is refused here
        std::vector<std::uint8_t> row(ZipPackedRowBytes(ZipChannelShape{whole.width, whole.depth, 1, whole.predicted}));
        for (std::int64_t y0 = 0; y0 < rowsPerChannel; y0 += 3) {
            for (std::size_t k = 0; k < readers.size(); ++k) {
                for (std::int64_t y = y0; y < std::min<std::int64_t>(y0 + 3, rowsPerChannel); ++y) {
                    const KroResult result = readers[k]->NextRow(row.data());
                    out[k].results.push_back(result == kKroOk ? ZipResult::Ok
                                             : result == kKroErr_BadFormat ? ZipResult::Unsupported
                                                                           : ZipResult::ReadFailed);
                    if (result == kKroOk) out[k].bytes.insert(out[k].bytes.end(), row.begin(), row.end());
                }
            }
        }
        readers.clear();
        stream->Close();
    }
    stream->Release();
    if (handles.LiveHandles() != 0) std::abort();
    return out;
}

// Channel k's part of a front-to-back read of all the rows.
Rows PartOf(const Rows& whole, std::size_t rowBytes, std::int64_t rowsPerChannel, std::int32_t k) {
    Rows part;
    const auto first = static_cast<std::size_t>(k * rowsPerChannel);
    part.results.assign(whole.results.begin() + static_cast<std::ptrdiff_t>(first),
                        whole.results.begin() + static_cast<std::ptrdiff_t>(first + static_cast<std::size_t>(rowsPerChannel)));
    const std::size_t from = std::min(whole.bytes.size(), first * rowBytes);
    const std::size_t to = std::min(whole.bytes.size(), (first + static_cast<std::size_t>(rowsPerChannel)) * rowBytes);
    part.bytes.assign(whole.bytes.begin() + static_cast<std::ptrdiff_t>(from), whole.bytes.begin() + static_cast<std::ptrdiff_t>(to));
    return part;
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
    const bool lenient = ZlibRefusesACodeSet(channel);
    if (!(zlib.results == isal.results && zlib.bytes == isal.bytes) && (!lenient || !StartsWith(isal.bytes, zlib.bytes)))
        std::abort();

    const std::int32_t channels = 1 + (data[3] & 3);
    const std::int64_t rowsPerChannel = shape.rows / channels;
    ZipChannelShape composite = shape;
    composite.rows = rowsPerChannel * channels;
    const Rows front = Inflate(InflaterBackend::Zlib, composite, channel);
    const std::size_t rowBytes = ZipPackedRowBytes(shape);
    for (const InflaterBackend backend : {InflaterBackend::Zlib, InflaterBackend::Isal}) {
        const std::vector<Rows> read = InflateChannels(backend, composite, channels, channel);
        for (std::int32_t k = 0; k < channels; ++k) {
            const Rows expected = PartOf(front, rowBytes, rowsPerChannel, k);
            const Rows& got = read[static_cast<std::size_t>(k)];
            if (got.results == expected.results && got.bytes == expected.bytes) continue;
            if (backend == InflaterBackend::Zlib || !lenient) std::abort();
        }
    }
    return 0;
}
