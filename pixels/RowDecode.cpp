// ReadChannelRow and the row decoders: one row of a channel, from the stream to samples.
#include <cstring>
#include <new>
#include <utility>

#include "pixels/PackBits.h"
#include "pixels/RowDecoder.h"
#include "pixels/SampleConvert.h"
#include "pixels/SrgbQuantizer.h"
#include "pixels/ZipChannelStreams.h"
#include "pixels/ZipRows.h"
#include "pixels/ZipStreamBytes.h"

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

// A ZIP channel's rows: the inflater reads the channel's bytes from the
// document stream, at most its length, from its own position.
class ZipChannelRows final : public StreamedRows {
public:
    ZipChannelRows(const StreamedChannel& channel, bool predicted)
        : bytes_(*channel.stream, channel.position),
          inflater_(bytes_, channel.length, ZipChannelShape{channel.width, channel.depth, channel.rows, predicted},
                    ZipWork{channel.handles}) {}

    KroResult NextRow(std::uint8_t* row) override { return ZipResultToKro(inflater_.ReadRow(row)); }

private:
    StreamBytes bytes_;
    ZipRowInflater inflater_;
};

class ZipRows final : public RowDecoder {
public:
    explicit constexpr ZipRows(bool predicted) : predicted_(predicted) {}
    const std::uint8_t* Decode(const std::uint8_t* coded, std::size_t, std::uint8_t*, std::size_t) const override {
        return coded;  // never asked: the rows come through OpenStream
    }
    bool HasRowLengths() const override { return false; }
    bool Streamed() const override { return true; }
    std::unique_ptr<StreamedRows> OpenStream(const StreamedChannel& channel) const override {
        return std::unique_ptr<StreamedRows>(new (std::nothrow) ZipChannelRows(channel, predicted_));
    }
    // Each reader resumes where its channel begins, found by one pass over
    // the stream (pixels/ZipResumePoints.h).
    KroResult OpenChannelStreams(const StreamedChannel& shared, std::int32_t channelCount, std::int64_t rowsPerChannel,
                                 std::unique_ptr<StreamedRows>* readers) const override {
        return OpenZipChannelStreams(shared, predicted_, channelCount, rowsPerChannel, readers);
    }

private:
    bool predicted_;
};

constexpr RawRows kRawRows;
constexpr PackBitsRows kPackBitsRows;
constexpr ZipRows kZipRows{false};
constexpr ZipRows kZipPredictedRows{true};

}  // namespace

KroResult RowDecoder::OpenChannelStreams(const StreamedChannel&, std::int32_t channelCount, std::int64_t,
                                         std::unique_ptr<StreamedRows>* readers) const {
    for (std::int32_t k = 0; k < channelCount; ++k) readers[k].reset();
    return kKroOk;
}

const RowDecoder* PS30RowDecoder(std::uint16_t compression) {
    switch (compression) {
    case 0: return &kRawRows;
    case 1: return &kPackBitsRows;
    default: return nullptr;
    }
}

const RowDecoder* PSDRowDecoder(std::uint16_t compression) {
    switch (compression) {
    case 2: return &kZipRows;
    case 3: return &kZipPredictedRows;
    default: return PS30RowDecoder(compression);
    }
}

KroResult ReadChannelRow(DocumentStream& stream, const RowSampleForm& form, std::uint8_t* packed,
                         std::uint8_t* samples, std::uint32_t byteCount, std::int32_t rowWidth,
                         const std::uint8_t** rowSamples) {
    if (form.decoder == nullptr) return kKroErr_BadFormat;
    if (byteCount > 0 && stream.Read(packed, byteCount) != kKroOk) return kKroErr_ReadFailed;
    return DecodeChannelRow(form, packed, packed, samples, byteCount, rowWidth, rowSamples);
}

KroResult DecodeChannelRow(const RowSampleForm& form, const std::uint8_t* coded, std::uint8_t* packed,
                           std::uint8_t* samples, std::uint32_t byteCount, std::int32_t rowWidth,
                           const std::uint8_t** rowSamples) {
    if (form.decoder == nullptr) return kKroErr_BadFormat;
    const auto w = static_cast<std::size_t>(rowWidth > 0 ? rowWidth : 0);
    const std::size_t rowBytes = form.depth == 1 ? (w + 7) / 8 : w * static_cast<std::size_t>(form.depth / 8);
    const std::uint8_t* row = form.decoder->Decode(coded, byteCount, samples, rowBytes);
    return TakeRowSamples(form, row, packed, samples, rowWidth, rowSamples);
}

KroResult TakeRowSamples(const RowSampleForm& form, const std::uint8_t* row, std::uint8_t* packed,
                         std::uint8_t* samples, std::int32_t rowWidth, const std::uint8_t** rowSamples) {
    const auto w = static_cast<std::size_t>(rowWidth > 0 ? rowWidth : 0);
    switch (form.depth) {
    case 1: {
        // The spread needs the sample row, so a row decoded there goes back
        // into the packed buffer (which holds at least the packed row).
        if (row != packed) std::memcpy(packed, row, (w + 7) / 8);
        SpreadBits(packed, w, samples);
        *rowSamples = samples;
        return kKroOk;
    }
    case 8: {
        if (form.invert) {
            InvertSamples(row, w, samples);
            row = samples;
        }
        *rowSamples = row;
        return kKroOk;
    }
    case 16: {
        if (form.sampleBytes == 2) TakeWideSamples(row, w, form.invert, samples);
        else TakeHighBytes(row, w, form.invert, samples);
        *rowSamples = samples;
        return kKroOk;
    }
    case 32: {
        // Floats become 16-bit samples first; 8-bit delivery takes their high bytes.
        if (row != packed) std::memcpy(packed, row, 4 * w);
        auto* wide = reinterpret_cast<std::uint16_t*>(samples);
        if (form.alphaFloats) UnmattedFloatRowToWide(packed, form.alphaFloats, w, form.curve, wide);
        else FloatRowToWide(packed, w, form.curve, wide);
        if (form.sampleBytes != 2) KeepHighBytes(samples, w, samples);
        *rowSamples = samples;
        return kKroOk;
    }
    default:
        return kKroErr_BadFormat;
    }
}
