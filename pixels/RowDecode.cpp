// ReadChannelRow and the row decoders: one row of a channel, from the stream to samples.
#include <cstring>

#include "pixels/PackBits.h"
#include "pixels/RowDecoder.h"
#include "pixels/SampleConvert.h"

namespace {

class RawRows final : public RowDecoder {
public:
    const std::uint8_t* Decode(const std::uint8_t* coded, std::size_t, std::uint8_t*, std::size_t) const override {
        return coded;  // raw samples are used where they were read
    }
    bool HasRowLengths() const override { return false; }
};

class PackBitsRows final : public RowDecoder {
public:
    // Coded bytes that end early leave the rest of the row 0 rather than what
    // an earlier row held.
    const std::uint8_t* Decode(const std::uint8_t* coded, std::size_t codedBytes, std::uint8_t* out,
                               std::size_t rowBytes) const override {
        const std::size_t written = DecodePackBits(coded, codedBytes, out, rowBytes);
        if (written < rowBytes) std::memset(out + written, 0, rowBytes - written);
        return out;
    }
    bool HasRowLengths() const override { return true; }
};

constexpr RawRows kRawRows;
constexpr PackBitsRows kPackBitsRows;

}  // namespace

const RowDecoder* PS30RowDecoder(std::uint16_t compression) {
    switch (compression) {
    case 0: return &kRawRows;
    case 1: return &kPackBitsRows;
    default: return nullptr;
    }
}

KroResult ReadChannelRow(DocumentStream& stream, const RowSampleForm& form, std::uint8_t* packed,
                         std::uint8_t* samples, std::uint32_t byteCount, std::int32_t rowWidth,
                         const std::uint8_t** rowSamples) {
    if (form.decoder == nullptr) return kKroErr_BadFormat;
    if (byteCount > 0 && stream.Read(packed, byteCount) != kKroOk) return kKroErr_ReadFailed;
    const auto w = static_cast<std::size_t>(rowWidth > 0 ? rowWidth : 0);

    switch (form.depth) {
    case 1: {
        // The spread needs the sample row, so a decoded packed form goes back
        // into the packed buffer (which holds at least packedSize bytes).
        const std::size_t packedSize = (w + 7) / 8;
        const std::uint8_t* bits = form.decoder->Decode(packed, byteCount, samples, packedSize);
        if (bits != packed) std::memcpy(packed, bits, packedSize);
        SpreadBits(packed, w, samples);
        *rowSamples = samples;
        return kKroOk;
    }
    case 8: {
        const std::uint8_t* row = form.decoder->Decode(packed, byteCount, samples, w);
        if (form.invert) {
            InvertSamples(row, w, samples);
            row = samples;
        }
        *rowSamples = row;
        return kKroOk;
    }
    case 16: {
        const std::uint8_t* row = form.decoder->Decode(packed, byteCount, samples, 2 * w);
        if (form.sampleBytes == 2) TakeWideSamples(row, w, form.invert, samples);
        else TakeHighBytes(row, w, form.invert, samples);
        *rowSamples = samples;
        return kKroOk;
    }
    default:
        return kKroErr_BadFormat;
    }
}
