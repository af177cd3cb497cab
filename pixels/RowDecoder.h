// Channel row decoding: a small interface with one implementation per
// compression code a dialect knows (raw and PackBits for Photoshop 3.0; ZIP
// and ZIP with prediction for later documents), chosen once per channel, and
// the turning of a decoded row into samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/DocumentStream.h"

class SrgbQuantizer;

// Where a streamed channel's bytes lie and what its rows are.
struct StreamedChannel {
    DocumentStream* stream = nullptr;
    std::uint64_t position = 0;  // the first byte after the compression code
    std::uint64_t length = 0;    // the bytes it may read
    std::int32_t width = 0;
    std::int16_t depth = 8;
    std::int64_t rows = 0;       // rows the reader will ask for
    IKroHandles* handles = nullptr;  // the reader's work memory
};

// The stateful form of a channel whose rows are coded as one stream (ZIP):
// one per channel, read front to back.
class StreamedRows {
public:
    virtual ~StreamedRows() = default;
    // The next packed row, exactly as the file's rows are unpacked.
    virtual KroResult NextRow(std::uint8_t* row) = 0;
};

class RowDecoder {
public:
    // Turns the codedBytes bytes of one row into exactly rowBytes bytes of its
    // uncompressed form and returns where they lie: coded itself, or out (which
    // holds at least rowBytes bytes).
    virtual const std::uint8_t* Decode(const std::uint8_t* coded, std::size_t codedBytes, std::uint8_t* out,
                                       std::size_t rowBytes) const = 0;
    // Whether the channel's rows have their coded byte counts in a table.
    virtual bool HasRowLengths() const = 0;
    // Whether the rows are one stream, read through OpenStream instead of Decode.
    virtual bool Streamed() const { return false; }
    // The channel's row reader (streamed decoders only); null when memory is short.
    virtual std::unique_ptr<StreamedRows> OpenStream(const StreamedChannel&) const { return nullptr; }
    // One row reader per channel of a stream that holds every channel's rows one
    // channel after another (a ZIP composite): readers[k] hands out channel k's
    // rows from its first. Only memory can fail (kKroErr_OutOfMemory); a decoder
    // that is not streamed leaves the readers null.
    virtual KroResult OpenChannelStreams(const StreamedChannel& shared, std::int32_t channelCount,
                                         std::int64_t rowsPerChannel,
                                         std::unique_ptr<StreamedRows>* readers) const;

protected:
    ~RowDecoder() = default;
};

// The decoder for a Photoshop 3.0 channel's compression code, or null for a
// code it does not know.
const RowDecoder* PS30RowDecoder(std::uint16_t compression);
// The same for later documents, which add ZIP (2) and ZIP with prediction (3).
const RowDecoder* PSDRowDecoder(std::uint16_t compression);

// How one channel's decoded rows become samples.
struct RowSampleForm {
    const RowDecoder* decoder = nullptr;
    std::int16_t depth = 8;        // 1, 8, 16 or 32 bits per stored sample
    std::uint8_t sampleBytes = 1;  // 2 only for 16-bit samples delivered whole
    bool invert = false;           // CMYK ink: max - sample
    // 32-bit floats become 16-bit samples through this curve (colour
    // channels), or linearly when it is null.
    const SrgbQuantizer* curve = nullptr;
    // 32-bit colours un-matted from white first, by this row of float alphas.
    const std::uint8_t* alphaFloats = nullptr;
};

// Reads one row (byteCount bytes from the stream) into packed and points
// *rowSamples at its samples: bytes, or machine-order 16-bit values when
// sampleBytes is 2. packed holds byteCount bytes and the packed row; samples
// holds the packed row and rowWidth samples.
KroResult ReadChannelRow(DocumentStream& stream, const RowSampleForm& form, std::uint8_t* packed,
                         std::uint8_t* samples, std::uint32_t byteCount, std::int32_t rowWidth,
                         const std::uint8_t** rowSamples);
// The same for a row whose byteCount coded bytes are already in memory at `coded`.
KroResult DecodeChannelRow(const RowSampleForm& form, const std::uint8_t* coded, std::uint8_t* packed,
                           std::uint8_t* samples, std::uint32_t byteCount, std::int32_t rowWidth,
                           const std::uint8_t** rowSamples);
// The same for a row already unpacked in `row` (which may be packed itself).
KroResult TakeRowSamples(const RowSampleForm& form, const std::uint8_t* row, std::uint8_t* packed,
                         std::uint8_t* samples, std::int32_t rowWidth, const std::uint8_t** rowSamples);
