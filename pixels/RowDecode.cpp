// ReadChannelRow: one row of the channel being decoded, from the stream to samples.
#include <cstring>

#include "document/CurrentStream.h"
#include "document/PS30Document.h"
#include "pixels/PackBits.h"
#include "pixels/SampleConvert.h"

namespace {

// Decodes a PackBits row into exactly `length` bytes; coded bytes that end early
// leave the rest of the row 0 rather than what an earlier row held.
void DecodeWholeRow(const std::uint8_t* coded, std::size_t codedLength, std::uint8_t* row, std::size_t length) {
    const std::size_t written = DecodePackBits(coded, codedLength, row, length);
    if (written < length) std::memset(row + written, 0, length - written);
}

}  // namespace

KroResult CPS30Document::ReadChannelRow(std::uint8_t* packed, std::uint8_t* samples, std::uint32_t byteCount,
                                        std::int32_t rowWidth, const std::uint8_t** rowSamples) {
    if (byteCount > 0) {
        std::uint32_t got = 0;
        if (!currentStream || currentStream->Read(packed, byteCount, &got) != kKroOk) return kKroErr_ReadFailed;
    }
    const auto w = static_cast<std::size_t>(rowWidth > 0 ? rowWidth : 0);
    const bool coded = compression == 1;

    switch (depth) {
    case 1: {
        const std::size_t packedSize = (w + 7) / 8;
        if (coded) {
            // The spread needs the sample row, so the packed form goes back into
            // the packed buffer (which holds at least packedSize bytes).
            DecodeWholeRow(packed, byteCount, samples, packedSize);
            std::memcpy(packed, samples, packedSize);
        }
        SpreadBits(packed, w, samples);
        *rowSamples = samples;
        return kKroOk;
    }
    case 8:
        if (coded) {
            DecodeWholeRow(packed, byteCount, samples, w);
            if (invertRows) InvertSamples(samples, w, samples);
            *rowSamples = samples;
        } else if (invertRows) {
            InvertSamples(packed, w, samples);
            *rowSamples = samples;
        } else {
            *rowSamples = packed;  // raw samples are used where they were read
        }
        return kKroOk;
    case 16: {
        const std::uint8_t* source = packed;
        if (coded) {
            DecodeWholeRow(packed, byteCount, samples, 2 * w);
            source = samples;
        }
        if (sampleBytes == 2) TakeWideSamples(source, w, invertRows != 0, samples);
        else TakeHighBytes(source, w, invertRows != 0, samples);
        *rowSamples = samples;
        return kKroOk;
    }
    default:
        return kKroErr_BadFormat;
    }
}
