// Fuzz target: DecodePackBits, the row reader and the ZIP row inflater alone;
// and, for an input whose bytes 1-4 are "8BPS", whole transfers in bands
// (fuzz/BandTransfers.h: byte 0 picks the band, a document follows).
//
// Input: a 6-byte header, then the bytes of the channel.
//   byte 0     depth (bits 0-1: 1, 8, 16, 16), compression (bits 2-3: 0, 1, 2, 1),
//              CMYK inversion (bit 4), 16-bit samples delivered wide (bit 5)
//   bytes 1-2  row width in pixels (big-endian, below 4096)
//   bytes 3-4  byte count of each row (big-endian, below 8192)
//   byte 5     rows to read (below 32)
// The same bytes also go to DecodePackBits directly, checked against a plain
// byte-at-a-time decoder, and to ZipRowInflater as a channel of the width,
// rows and depth (32 bits for 16 when bit 7 of byte 0 is set; predicted when
// bit 6 is), checked against zlib's inflate of the whole channel at once. Every buffer is exactly as large as its contract
// asks, so the sanitizer sees any byte read or written past it.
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
#include "pixels/PackBits.h"
#include "pixels/RowDecoder.h"
#include "pixels/ZipRows.h"
#include "fuzz/BandTransfers.h"
#include "tests/support/SpanByteSource.h"

namespace {

constexpr std::size_t kHeaderBytes = 6;

// The rule DecodePackBits implements, one byte at a time.
std::size_t ReferenceDecode(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t outLength) {
    std::size_t i = 0, o = 0;
    while (o < outLength && i < inLength) {
        const auto header = static_cast<std::int8_t>(in[i++]);
        if (header >= 0) {
            for (int n = 0; n <= header && o < outLength && i < inLength; ++n) out[o++] = in[i++];
        } else {
            if (i == inLength) break;
            const std::uint8_t value = in[i++];
            for (int n = 0; n < 1 - header && o < outLength; ++n) out[o++] = value;
        }
    }
    return o;
}

void CheckDecoder(const std::uint8_t* coded, std::size_t codedLength, std::size_t outputLength) {
    std::vector<std::uint8_t> source(coded, coded + codedLength);  // exactly sized: overreads are seen
    std::vector<std::uint8_t> fast(outputLength), reference(outputLength);
    const std::size_t written = DecodePackBits(source.data(), source.size(), fast.data(), fast.size());
    const std::size_t expected = ReferenceDecode(source.data(), source.size(), reference.data(), reference.size());
    if (written != expected || !std::equal(fast.begin(), fast.begin() + static_cast<std::ptrdiff_t>(written),
                                           reference.begin())) {
        std::abort();
    }
}

struct RowCase {
    std::int16_t depth = 8;
    std::uint16_t compression = 0;
    bool invert = false;
    bool wide = false;
    std::int32_t width = 0;
    std::uint32_t byteCount = 0;
    std::int32_t rows = 0;
};

RowCase ParseCase(const std::uint8_t* data) {
    static constexpr std::int16_t kDepths[] = {1, 8, 16, 16};
    static constexpr std::uint16_t kCodes[] = {0, 1, 2, 1};
    RowCase c;
    c.depth = kDepths[data[0] & 3];
    c.compression = kCodes[(data[0] >> 2) & 3];
    c.invert = (data[0] & 0x10) != 0;
    c.wide = c.depth == 16 && (data[0] & 0x20) != 0;
    c.width = ((data[1] << 8) | data[2]) & 0x0FFF;
    c.byteCount = ((data[3] << 8) | data[4]) & 0x1FFF;
    c.rows = data[5] & 0x1F;
    return c;
}

// The samples one row must give: its packed form (raw, or decoded with the rest
// of the row 0), spread from bits, inverted for CMYK, 16-bit samples taken
// whole (machine order) or by their high byte.
std::vector<std::uint8_t> ExpectedSamples(const RowCase& c, std::span<const std::uint8_t> rowBytes) {
    const std::size_t w = static_cast<std::size_t>(c.width);
    const std::size_t packedRow = (static_cast<std::size_t>(c.depth) * w + 7) / 8;
    std::vector<std::uint8_t> packed(packedRow, 0);
    if (c.compression == 1) {
        ReferenceDecode(rowBytes.data(), rowBytes.size(), packed.data(), packed.size());
    } else {
        std::copy_n(rowBytes.begin(), std::min(packedRow, rowBytes.size()), packed.begin());
    }
    std::vector<std::uint8_t> samples;
    for (std::size_t i = 0; i < w; ++i) {
        if (c.depth == 1) {
            samples.push_back((packed[i / 8] & (0x80 >> (i % 8))) ? 0 : 1);
        } else if (c.depth == 8) {
            samples.push_back(c.invert ? static_cast<std::uint8_t>(255 - packed[i]) : packed[i]);
        } else {
            std::uint16_t v = static_cast<std::uint16_t>(packed[2 * i] << 8 | packed[2 * i + 1]);
            if (c.invert) v = static_cast<std::uint16_t>(65535 - v);
            if (c.wide) {
                std::uint8_t bytes[2];
                std::memcpy(bytes, &v, 2);
                samples.insert(samples.end(), bytes, bytes + 2);
            } else {
                samples.push_back(static_cast<std::uint8_t>(v >> 8));
            }
        }
    }
    return samples;
}

// Reads rows as the channel reader does, with buffers of exactly the sizes it makes.
void ReadRows(const RowCase& c, std::span<const std::uint8_t> channel) {
    const RowSampleForm form{PS30RowDecoder(c.compression), c.depth, static_cast<std::uint8_t>(c.wide ? 2 : 1),
                             c.invert};

    const std::uint64_t packedRow = (static_cast<std::uint64_t>(c.depth) * c.width + 7) / 8;
    const std::uint32_t rowBytes = c.compression == 1 ? c.byteCount : static_cast<std::uint32_t>(packedRow);
    std::vector<std::uint8_t> packed(std::max<std::uint64_t>({packedRow, rowBytes, 1}));
    std::vector<std::uint8_t> samples(
        std::max<std::uint64_t>({packedRow, static_cast<std::uint64_t>(c.width) * form.sampleBytes, 1}));

    auto accounting = hostkit::Accounting::Make();
    hostkit::Stream* stream = hostkit::Stream::Create(accounting, hostkit::MemoryBacking(channel, nullptr));
    if (stream->Open(0, 1) == kKroOk) {
        DocumentStream documentStream = DocumentStream::Borrowing(stream);
        for (std::int32_t row = 0; row < c.rows; ++row) {
            const std::uint8_t* rowSamples = nullptr;
            if (ReadChannelRow(documentStream, form, packed.data(), samples.data(), rowBytes, c.width, &rowSamples) !=
                kKroOk)
                break;
            // The samples must lie inside one of the two buffers, whole.
            const std::size_t sampleSpan = static_cast<std::size_t>(c.width) * form.sampleBytes;
            const auto inside = [&](const std::vector<std::uint8_t>& buffer) {
                return rowSamples >= buffer.data() && rowSamples + sampleSpan <= buffer.data() + buffer.size();
            };
            if (!rowSamples || !(inside(packed) || inside(samples))) std::abort();
            const std::vector<std::uint8_t> expected =
                ExpectedSamples(c, channel.subspan(static_cast<std::size_t>(row) * rowBytes, rowBytes));
            if (!std::equal(expected.begin(), expected.end(), rowSamples)) std::abort();
        }
        stream->Close();
    }
    stream->Release();
}

// The bytes zlib inflates from the channel in one go, up to `limit`.
std::vector<std::uint8_t> InflateWhole(std::span<const std::uint8_t> channel, std::size_t limit) {
    std::vector<std::uint8_t> out(limit);
    z_stream z{};
    if (limit == 0 || inflateInit(&z) != Z_OK) return {};
    z.next_in = const_cast<std::uint8_t*>(channel.data());
    z.avail_in = static_cast<uInt>(channel.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(limit);
    inflate(&z, Z_NO_FLUSH);
    out.resize(limit - z.avail_out);
    inflateEnd(&z);
    return out;
}

// Rows through the inflater with an exactly sized row buffer: the rows it
// hands out are those zlib makes of the whole channel, and it fails at the
// first row the channel cannot fill.
void InflateRows(const RowCase& c, bool wideFloats, bool predicted, std::span<const std::uint8_t> channel) {
    ZipChannelShape shape;
    shape.width = c.width;
    shape.depth = wideFloats && c.depth == 16 ? 32 : c.depth;
    shape.rows = c.rows;
    shape.predicted = predicted;
    psdtest::SpanByteSource source(channel);
    hostkit::Handles handles;
    ZipRowInflater inflater(source, channel.size(), shape, ZipWork{&handles});
    const std::size_t rowBytes = inflater.RowBytes();
    const std::vector<std::uint8_t> whole = InflateWhole(channel, rowBytes * static_cast<std::size_t>(c.rows));
    std::vector<std::uint8_t> row(rowBytes);
    for (std::int32_t r = 0; r < c.rows; ++r) {
        const ZipResult result = inflater.ReadRow(row.data());
        const bool available = rowBytes == 0 || (static_cast<std::size_t>(r) + 1) * rowBytes <= whole.size();
        if (predicted && shape.depth == 1) {
            if (result != ZipResult::Unsupported) std::abort();
            return;
        }
        if ((result == ZipResult::Ok) != available) std::abort();
        if (result != ZipResult::Ok) return;
        if (!predicted && !std::equal(row.begin(), row.end(), whole.begin() + static_cast<std::ptrdiff_t>(r * rowBytes))) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzrows::IsBandInput(data, size)) {
        fuzzrows::TransferInBands(data, size);
        return 0;
    }
    if (size < kHeaderBytes) return 0;
    const RowCase c = ParseCase(data);
    const std::span<const std::uint8_t> channel(data + kHeaderBytes, size - kHeaderBytes);

    CheckDecoder(channel.data(), std::min<std::size_t>(channel.size(), c.byteCount), static_cast<std::size_t>(c.width));
    CheckDecoder(channel.data(), channel.size(), static_cast<std::size_t>(c.width) * 2 + c.byteCount);
    ReadRows(c, channel);
    InflateRows(c, (data[0] & 0x80) != 0, (data[0] & 0x40) != 0, channel);
    return 0;
}
